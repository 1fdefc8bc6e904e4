/*
 * Sorts and filters a content model for display, keeping libraries apart from content. Library
 * rows skip both filters, so the tree stays navigable even when nothing inside a library matches.
 * A content row must first match the selected kinds, unless all are allowed, and then the text
 * filter of the Qt base class. Changing either filter makes the proxy test its rows again.
 */
#include "svframework/Content/ContentModelSortFilter.h"

#include <QRegExp>

#include "svcore/text/StringUtils.h"
#include "townweave/content/ContentTypes.h"
#include "townweave/content/IContentManager.h"

namespace orv {

ContentModelSortFilter::ContentModelSortFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

ContentModelSortFilter::~ContentModelSortFilter() = default;

void ContentModelSortFilter::setFilterString(const QString& text, FilterStringTypeFlag type) {
    m_filterString = text;
    m_filterStringType = type;
    // Text is matched literally unless the type asks for wildcards or a regular expression, and
    // case is ignored in all three modes.
    QRegExp::PatternSyntax syntax = QRegExp::FixedString;
    if (type == WildcardString)
        syntax = QRegExp::Wildcard;
    else if (type == RegExpString)
        syntax = QRegExp::RegExp;
    setFilterRegExp(QRegExp(text, Qt::CaseInsensitive, syntax));
}

QString ContentModelSortFilter::filterString() const {
    return m_filterString;
}

ContentModelSortFilter::FilterStringTypeFlag ContentModelSortFilter::filterStringType() const {
    return m_filterStringType;
}

void ContentModelSortFilter::setContentFilter(ContentModel::ContentFilter filter) {
    m_contentFilter = filter;
    // The base class knows nothing of this filter value, so it has to be told that its earlier row
    // decisions are out of date.
    invalidateFilter();
}

ContentModel::ContentFilter ContentModelSortFilter::contentFilter() const {
    return m_contentFilter;
}

bool ContentModelSortFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const bool leftLibrary = sourceModel()->data(left, ContentModel::IsLibraryRole).toBool();
    const bool rightLibrary = sourceModel()->data(right, ContentModel::IsLibraryRole).toBool();
    // Libraries sort before content whatever their names. For descending order Qt swaps the
    // arguments, which puts the libraries last.
    if (leftLibrary != rightLibrary)
        return leftLibrary;
    return QSortFilterProxyModel::lessThan(left, right);
}

bool ContentModelSortFilter::filterAcceptsRow(int sourceRow,
                                              const QModelIndex& sourceParent) const {
    // The source has to be the ContentModel itself; with another proxy in between, the cast fails
    // and every row is hidden.
    const auto* model = qobject_cast<const ContentModel*>(sourceModel());
    if (!model)
        return false;
    const QModelIndex index = model->index(sourceRow, 0, sourceParent);
    if (!index.isValid() || model->isLibrary(index))
        return true;
    if (m_contentFilter != ContentModel::AllFilter) {
        const int type = model->data(index, ContentModel::TypeRole).toInt();
        const int filter = m_contentFilter;
        bool passes = false;
        // Materials are kept out of the style range so that they are judged by the color and
        // texture flags below.
        if ((filter & ContentModel::StylesFilter) && type >= Content::BarrierType &&
            type <= Content::PipeConnectorType && type != Content::MaterialType)
            passes = true;
        if (!passes && type == Content::MaterialType &&
            (filter & (ContentModel::TexturesFilter | ContentModel::ColorsFilter)) &&
            model->contentManager()) {
            const std::wstring id =
                model->data(index, ContentModel::IdRole).toString().toStdWString();
            // Colors and textures share one content type, so the string stored in the material has
            // to tell them apart. An id that yields no Material leaves the row unmatched.
            if (const auto* material =
                    dynamic_cast<const Material*>(model->contentManager()->getContent(id))) {
                const bool isColor = StringUtils::IsColor(material->colorOrTexture);
                passes = (filter & ContentModel::ColorsFilter) ? isColor : !isColor;
            }
        }
        if (!passes && (filter & ContentModel::ModelsFilter) && type == Content::InstancedModelType)
            passes = true;
        // Favorites widen the choice rather than narrow it: with the color and favorite flags set,
        // a texture material fails the color test but still passes here if it is a favorite.
        if (!passes && (filter & ContentModel::FavoritesFilter) &&
            model->data(index, ContentModel::FavoriteRole).toBool())
            passes = true;
        if (!passes)
            return false;
    }
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

} // namespace orv
