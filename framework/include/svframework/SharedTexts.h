#pragma once

#include "svframework/SvFrameworkExport.h"

#include <QString>
#include <QStringList>

namespace orv {

// Texts several components of the application share, made once when the framework library is
// loaded. The translated ones are translated then, in the language of the process at load.
class SVFRAMEWORK_EXPORT SharedTexts {
public:
    // Wrapped around every match of a filter text in a rich-text list entry; %1 is the
    // palette's highlight colour.
    static const QString& HighlightSpanStart();
    static const QString& HighlightSpanEnd();
    // The crash-report keys of the user settings store.
    static const QStringList& CrashReportKeys();
    // The style sheet of the menus of drop-down tool buttons.
    static const QString& MenuStyleSheet();
    // The progress bar's icons: cancel, stop, show details, hide details.
    static const QStringList& ProgressIcons();
    static const QString& ModelThumbnail();
    static const QString& BaseLayerLabel();
    static const QString& EmptyValueLabel();
    static const QString& VideoCodec();
    static const QString& FbxExtension();
    static const QString& ContentMimeType();
    // The content browser's filters, quick-search modes and the base name of a new library.
    static const QStringList& ContentFilters();
    static const QStringList& QuickSearchModes();
    static const QString& NewLibraryName();
};

} // namespace orv
