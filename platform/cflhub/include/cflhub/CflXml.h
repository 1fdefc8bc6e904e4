#pragma once

// XML documents of the messaging hub, named by integer ids, each with a cursor on its current
// element (at document level when no element is open). Texts are UTF-8. Calls that read or
// open give 0 on success and -1 on failure; a text handed out stays valid until the document
// is changed or closed, so callers copy it at once.

#include "cflhub/CflHubExport.h"

#ifdef __cplusplus
extern "C" {
#endif

// Receives a buffer for `size` bytes (the text and its terminating zero) from its user.
typedef void* (*CflXml_BufferFunction)(void* user, int size);

// A new empty document; its id is above 0.
CFLHUB_EXPORT int CflXml_createDocument(void);
// Parses a zero-terminated UTF-8 text. A text that is not well-formed XML, holds a document
// type declaration or an entity other than the five predefined ones, or is longer than
// CflXml_maxTextSize gives -1, which no call takes for a valid document.
CFLHUB_EXPORT int CflXml_parseDocument(const char* text);
// 1 for the id of an open document, 0 otherwise.
CFLHUB_EXPORT int CflXml_isDocumentIdValid(int document);
CFLHUB_EXPORT int CflXml_closeDocument(int document);
// Writes the document as text (without XML declaration; indented by two blanks per level
// when `indent` is not 0) into the buffer that `buffer` gives for its size; an empty document
// is the empty text.
CFLHUB_EXPORT int CflXml_copyDocumentToString(int document, int indent,
                                              CflXml_BufferFunction buffer, void* user);
// The longest text CflXml_parseDocument reads, in bytes.
CFLHUB_EXPORT int CflXml_maxTextSize(void);

// Appends an element to the current element (or at document level; a document has one root).
CFLHUB_EXPORT int CflXml_addElement(int document, const char* name);
// Opens the index-th child of the current element (counted among those named `name`, or among
// all when `name` is null) and makes it current.
CFLHUB_EXPORT int CflXml_openElement(int document, const char* name, int index);
// Makes the parent of the current element current.
CFLHUB_EXPORT int CflXml_closeElement(int document);
// The number of children of the current element named `name` (all when null); -1 for an
// invalid document.
CFLHUB_EXPORT int CflXml_getNbElements(int document, const char* name);
CFLHUB_EXPORT int CflXml_getElementName(int document, const char** name);

CFLHUB_EXPORT int CflXml_setStringAttribute(int document, const char* name, const char* value);
CFLHUB_EXPORT int CflXml_getStringAttribute(int document, const char* name, const char** value);
// Written in the shortest form that reads back to the same value, with a decimal point
// whatever the locale.
CFLHUB_EXPORT int CflXml_setDoubleAttribute(int document, const char* name, double value);
CFLHUB_EXPORT int CflXml_getDoubleAttribute(int document, const char* name, double* value);
CFLHUB_EXPORT int CflXml_setText(int document, const char* text);
CFLHUB_EXPORT int CflXml_getText(int document, const char** text);

#ifdef __cplusplus
}
#endif
