# Writes the schema template as a C++ byte array (no delimiter can clash with the text).
file(READ ${IN} _hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
file(WRITE ${OUT} "namespace orv { namespace detail {\nextern const char kDefaultTemplate[];\nconst char kDefaultTemplate[] = {${_bytes} 0};\n} }\n")
