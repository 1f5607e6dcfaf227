# Doxygen's input filter for the kit's C headers: their plain C comments
# become documentation comments.  The comment that opens a header documents
# the file (@file at the end of its first line); every other comment that
# starts a line documents the declaration below it.  Comments inside a line
# (array sizes) stay plain.
1s|^/\* \(.*\) \*/$|/** \1 @file */|
1s|^/\* \(.*\)$|/** \1 @file|
s|^/\* |/** |
