
; comment
[PLAYLIST]
FILE10 = http://x.example/y.aac 
file2=rel
[other]
file1=http://no/
file18446744073709551616=http://big/
