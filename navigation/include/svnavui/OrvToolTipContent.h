#pragma once

#include <map>

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "svnavui/SvNavUiExport.h"

class QTextDocument;

namespace orv {

// What a rich navigation tooltip says: a header, pages shown one after another (page 0 is the
// short form), a footer and the pictures the pages' HTML refers to by URL.
class SVNAVUI_EXPORT OrvToolTipContent : public QObject {
public:
    explicit OrvToolTipContent(QObject* parent = nullptr);

    void setHeader(const QString& text) { m_header = text; }
    void setFooter(const QString& text) { m_footer = text; }
    // Replaces a page or appends one right after the last; false for a gap.
    bool setPage(int index, const QString& text);
    void addImage(const QUrl& url, const QImage& image);
    void clear();

    int pageCount() const { return m_pages.size(); }
    bool hasPage(int index) const { return index >= 0 && index < m_pages.size(); }
    // Header, pages 0 to n and footer as one HTML text.
    QString text(int n) const;
    QImage image(const QUrl& url) const;
    // Makes the pictures available to the document under their URLs.
    void addResources(QTextDocument* document) const;

private:
    QString m_header;
    QStringList m_pages;
    QString m_footer;
    std::map<QUrl, QImage> m_images;
};

} // namespace orv
