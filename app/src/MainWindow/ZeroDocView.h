#pragma once

#include <QString>
#include <QUrl>
#include <QWebView>

namespace orv {

// The start page shown while no model is open: the page template beside the program with the
// recently used models, their thumbnails and links inserted. Its links open a recent model,
// start a new one, install and open the sample project or open the product and wiki pages;
// other links of the program's "orv-" schemes go to whoever listens to LinkClicked.
class ZeroDocView : public QWebView {
    Q_OBJECT
public:
    explicit ZeroDocView(QWidget* parent = nullptr);
    ~ZeroDocView() override;

    // Rebuilds the page from the template, the settings and the model folders and shows it.
    virtual void Refresh();

    // The page template: "zerodoc.html" in "<program folder>/<locale>/html".
    static QString TemplatePath();

signals:
    // The page text after the recent models went in; listeners may change it.
    void FillContent(QString& content);
    // A link of an "orv-" scheme that the page does not handle itself.
    void LinkClicked(const QUrl& url);

protected slots:
    virtual void OnLinkClicked(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;
    // The page as it will be shown; empty when the template cannot be read.
    QString PageText();
    void OpenSampleProject();
};

} // namespace orv
