#include "AtriumDoc.h"

AtriumDoc::AtriumDoc() = default;

AtriumDoc::~AtriumDoc() = default;
