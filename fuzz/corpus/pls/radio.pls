[Playlist]
NumberOfEntries=3
File1=http://one.example/
Title1=One, really
Length1=-1
file2=a.mp3
file3=file:///x/%20y.mp3
title3=Three
Version=2
