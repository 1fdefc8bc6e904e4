#pragma once

#include <vector>

#include <QObject>
#include <QUrl>

namespace url_recorder {

// Records the addresses handed to the desktop services (file, http and https) instead of
// opening them, while it exists.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url);
};

} // namespace url_recorder
