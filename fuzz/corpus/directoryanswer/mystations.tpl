0Jazz Nacht
#Uhttp://127.0.0.1:8378/stream/1
#T1
0Other
#Uhttps://o/
#T1
