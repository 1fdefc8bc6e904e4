// A program that registers itself with the messaging hub the way the application does, with
// the application values the program reports, and ends. The registration tests run copies of
// it from folders of their own, so that its executable path is theirs.

#include "svframework/OrvApplication.h"
#include "svframework/Relaylink/HubRegistrationFile.h"

namespace {

class RegisteringApp : public orv::OrvApplication {
public:
    using OrvApplication::OrvApplication;

    QString GetName() const override { return QStringLiteral("Stratavo"); }
    QString GetVersion() const override { return QStringLiteral("2012"); }
    int GetReleaseYear() const override { return 2012; }
    int GetBuildNumber() const override { return 0; }
    int GetBuildBits() const override { return 64; }
    QString GetOrganizationName() const override { return QStringLiteral("Stratavo"); }
    QString GetOrganizationDomain() const override { return QStringLiteral("stratavo.test"); }
    QWidget* ToolTipFactory(const QString&, int, QWidget*) override { return nullptr; }

protected:
    orv::OrvMainWindow* MainWindowFactory() override { return nullptr; }
};

} // namespace

int main(int argc, char** argv) {
    RegisteringApp app(argc, argv);
    orv::writeHubRegistrationFile();
    return 0;
}
