/*
 * Defines the document's constructor and destructor, which add nothing to the framework's.
 */
#include "Application/AtriumDoc.h"

AtriumDoc::AtriumDoc() = default;

AtriumDoc::~AtriumDoc() = default;
