# The install: the program folder where the user can write (the program keeps Options.ini, MyFiles
# and its updates beside itself), its launcher, icons and AppStream metainfo, and the uninstall.
include(GNUInstallDirs)

# The desktop id the program writes at run time, its icon's name and the metainfo's launchable.
set(ZINTARO_DESKTOP_ID "zintaro.desktop")
set(ZINTARO_APPSTREAM_ID "net.zintaro.Zintaro")
set(ZINTARO_RELEASE_DATE "2026-12-15")
set(ZINTARO_FOLDER_DESTINATION "${CMAKE_INSTALL_DATADIR}/zintaro")

install(TARGETS Zintaro RUNTIME DESTINATION "${ZINTARO_FOLDER_DESTINATION}")
set(_program_files "${ZINTARO_PROGRAM_DIR}/hls.min.js")
foreach(name IN LISTS ZINTARO_DATA_FILES)
    list(APPEND _program_files "${ZINTARO_PROGRAM_DIR}/${name}")
endforeach()
install(FILES ${_program_files} DESTINATION "${ZINTARO_FOLDER_DESTINATION}")

foreach(size 16 32 48 64 128 256)
    install(FILES "${PROJECT_SOURCE_DIR}/data/icons/zintaro-${size}.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
        RENAME zintaro.png)
endforeach()

configure_file("${PROJECT_SOURCE_DIR}/data/zintaro.metainfo.xml.in"
    "${CMAKE_BINARY_DIR}/install/${ZINTARO_APPSTREAM_ID}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/install/${ZINTARO_APPSTREAM_ID}.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The launcher names the installed program, whose path is known only at install time (a prefix
# given to cmake --install); it is the entry the program itself writes at every start.
install(CODE "
    set(_entry_file \"${CMAKE_BINARY_DIR}/install/${ZINTARO_DESKTOP_ID}\")
    execute_process(COMMAND \"$<TARGET_FILE:zintaro-desktop-entry>\"
            \"\${CMAKE_INSTALL_PREFIX}/${ZINTARO_FOLDER_DESTINATION}/Zintaro\"
        OUTPUT_FILE \"\${_entry_file}\" RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR \"The launcher could not be written: \${_result}\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
        TYPE FILE FILES \"\${_entry_file}\")
")

# Removes what the last install put there (install_manifest.txt) and the desktop files the
# program wrote for the user running it; never the user's own files in the program folder.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
        -DDESKTOP_ID=${ZINTARO_DESKTOP_ID} -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
    VERBATIM)
