file1=http://no-section.example/
title1=No section
