/*
 * Stores a tool tip's header, pages, footer and images, and joins the texts into one string for a
 * requested page. The images are kept by URL, under which the displaying document looks them up.
 */
#include "svnavui/OrvToolTipContent.h"

#include <QTextDocument>
#include <QVariant>

namespace orv {

OrvToolTipContent::OrvToolTipContent(QObject* parent) : QObject(parent) {}

// An index equal to the page count appends, a larger one is refused: with two pages, 2 is added
// and 3 returns false.
bool OrvToolTipContent::setPage(int index, const QString& text) {
    if (index < 0 || index > m_pages.size())
        return false;
    if (index == m_pages.size())
        m_pages.append(text);
    else
        m_pages[index] = text;
    return true;
}

void OrvToolTipContent::addImage(const QUrl& url, const QImage& image) {
    m_images[url] = image;
}

void OrvToolTipContent::clear() {
    m_header.clear();
    m_pages.clear();
    m_footer.clear();
    m_images.clear();
}

// Pages build up: text(1) is header, page 0, page 1 and footer.
QString OrvToolTipContent::text(int n) const {
    QString result = m_header;
    for (int i = 0; i <= n && i < m_pages.size(); ++i)
        result += m_pages[i];
    return result + m_footer;
}

QImage OrvToolTipContent::image(const QUrl& url) const {
    const auto it = m_images.find(url);
    return it != m_images.end() ? it->second : QImage();
}

void OrvToolTipContent::addResources(QTextDocument* document) const {
    if (!document)
        return;
    for (const auto& entry : m_images)
        document->addResource(QTextDocument::ImageResource, entry.first, QVariant(entry.second));
}

} // namespace orv
