# The Debian package (CPack's DEB generator, `cmake --build <dir> --target package`): the
# executable in /usr/lib/zintaro with its link /usr/bin/zintaro, the shipped data in
# /usr/share/zintaro, where the program finds it from its own folder (so an unpacked package
# runs where it lies), the launcher, icons and metainfo in their system places. Its rules are a
# component of their own, left out of a plain `cmake --install`, which keeps the one-folder
# layout.
set(ZINTARO_PACKAGE_PREFIX "/usr")
set(ZINTARO_MAINTAINER "Zintaro developers <maintainers@zintaro.net>")
set(_package_dir "${CMAKE_BINARY_DIR}/package")
file(MAKE_DIRECTORY "${_package_dir}")

# Like the install, a package never carries the test key but for the suite's own test of it.
if(ZINTARO_CARRIES_TEST_KEY)
    install(CODE "if(NOT \"\$ENV{ZINTARO_THROWAWAY_INSTALL}\" STREQUAL \"test key\")
    message(FATAL_ERROR \"This build carries the repository's TEST update key \
(ZINTARO_UPDATE_PUBLIC_KEY): it is for the test suite only and is never packaged. Build with \
a key of your own.\")
endif()" COMPONENT package EXCLUDE_FROM_ALL)
endif()

install(TARGETS Zintaro RUNTIME DESTINATION lib/zintaro COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${_program_files} DESTINATION share/zintaro COMPONENT package EXCLUDE_FROM_ALL)
# Relative, so that it also leads to the program in an unpacked tree.
file(CREATE_LINK ../lib/zintaro/Zintaro "${_package_dir}/zintaro" SYMBOLIC)
install(FILES "${_package_dir}/zintaro" DESTINATION bin COMPONENT package EXCLUDE_FROM_ALL)

foreach(size 16 32 48 64 128 256)
    install(FILES "${PROJECT_SOURCE_DIR}/data/icons/zintaro-${size}.png"
        DESTINATION "share/icons/hicolor/${size}x${size}/apps" RENAME zintaro.png
        COMPONENT package EXCLUDE_FROM_ALL)
endforeach()
install(FILES "${CMAKE_BINARY_DIR}/install/${ZINTARO_APPSTREAM_ID}.metainfo.xml"
    DESTINATION share/metainfo COMPONENT package EXCLUDE_FROM_ALL)

# The launcher starts the link on the search path, as the program's own entries then do.
install(CODE "
    set(_entry_file \"${_package_dir}/${ZINTARO_DESKTOP_ID}\")
    execute_process(COMMAND \"$<TARGET_FILE:zintaro-desktop-entry>\"
            \"${ZINTARO_PACKAGE_PREFIX}/bin/zintaro\"
        OUTPUT_FILE \"\${_entry_file}\" RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR \"The launcher could not be written: \${_result}\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\"
        TYPE FILE FILES \"\${_entry_file}\")
" COMPONENT package EXCLUDE_FROM_ALL)

# Debian's documentation of every package: its copyright and a compressed changelog.
execute_process(COMMAND date -u -R -d "${ZINTARO_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE ZINTARO_RELEASE_DATE_RFC OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
configure_file("${PROJECT_SOURCE_DIR}/data/package/changelog.in" "${_package_dir}/changelog" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/data/package/zintaro.1" "${_package_dir}/zintaro.1" @ONLY)
foreach(doc changelog zintaro.1)
    add_custom_command(OUTPUT "${_package_dir}/${doc}.gz"
        COMMAND gzip -9 -n -c "${_package_dir}/${doc}" > "${_package_dir}/${doc}.gz"
        DEPENDS "${_package_dir}/${doc}")
endforeach()
add_custom_target(zintaro_package_docs ALL
    DEPENDS "${_package_dir}/changelog.gz" "${_package_dir}/zintaro.1.gz")
install(FILES "${PROJECT_SOURCE_DIR}/data/package/copyright" "${_package_dir}/changelog.gz"
    DESTINATION share/doc/zintaro COMPONENT package EXCLUDE_FROM_ALL)
install(FILES "${_package_dir}/zintaro.1.gz" DESTINATION share/man/man1
    COMPONENT package EXCLUDE_FROM_ALL)

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _architecture
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(_architecture STREQUAL "")
    set(_architecture amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zintaro)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Zintaro")
set(CPACK_PACKAGE_CONTACT "${ZINTARO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "internet radio, TV streams and web videos in one tree")
set(CPACK_PACKAGE_DESCRIPTION "A catalogue of internet radio stations, TV streams and web videos,
kept in stream packages and playlists and shown as a tree; a stream plays in
the program's own browser. It also opens the playlists of other programs (M3U,
PLS, XSPF), records what the computer plays and converts downloaded videos.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${ZINTARO_PACKAGE_PREFIX}")
set(CPACK_PACKAGE_FILE_NAME "zintaro_${PROJECT_VERSION}_${_architecture}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only the package's component, into the one package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Zintaro;package;/")
set(CPACK_DEBIAN_FILE_NAME "zintaro_${PROJECT_VERSION}_${_architecture}.deb")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${_architecture}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The linked libraries' packages from dpkg-shlibdeps; beside them what the program starts or
# loads by name: the engine's helper process, the windowing plug-ins (X and Wayland), the
# skin's fonts, the desktop's tools and the converter.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, libqt6webenginecore6-bin, qt6-qpa-plugins, \
qt6-wayland, fonts-liberation, xdg-utils, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mencoder, yt-dlp")
include(CPack)
