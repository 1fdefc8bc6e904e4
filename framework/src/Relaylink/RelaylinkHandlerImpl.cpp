/*
 * Connects the program to its peers through the hub's documents. Outgoing, sendModel checks the
 * peer, encodes the model's path into a fresh document and sends it. Incoming, messageReceived
 * tries the known message kinds in turn and offers the decoded path to the registered callbacks.
 * The list of peers comes from the hub's application records, filtered to installed programs of
 * the same major version.
 */
#include "RelaylinkHandlerImpl.h"

#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Relaylink/Confluo/AppInfo.h"
#include "svframework/Relaylink/Confluo/RelaylinkBrume.h"
#include "svframework/Relaylink/Confluo/RelaylinkDCC.h"
#include "svframework/Relaylink/Confluo/RelaylinkGlazeworth.h"
#include "svframework/Relaylink/Confluo/RelaylinkPacetor.h"
#include "svframework/Relaylink/Confluo/RelaylinkTypes.h"

#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "cflhub/CflXml.h"

#include <algorithm>
#include <set>
#include <string>

namespace orv {

namespace {

// An empty document of the hub, closed when the scope ends.
class Document {
public:
    Document() : m_id(CflXml_createDocument()) {}
    ~Document() { CflXml_closeDocument(m_id); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    int id() const { return m_id; }

private:
    int m_id;
};

// The document as readable text for the log. The library asks the lambda for a buffer of the size
// it needs, and the lambda makes it inside the string passed as user data.
std::string IndentedText(int document) {
    std::string text;
    CflXml_copyDocumentToString(
        document, 1,
        [](void* user, int size) -> void* {
            auto* out = static_cast<std::string*>(user);
            out->assign(static_cast<size_t>(size), '\0');
            return &(*out)[0];
        },
        &text);
    // A terminating zero counted in the size would otherwise become part of the logged text.
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// The peers that take a model from this program.
bool TakesModels(const std::string& name) {
    return name == "Quennel" || name == "Orlith";
}

} // namespace

// Shuts down while the overrides and m_callbacks of this class still exist: once the base
// destructor runs, virtual calls no longer reach them.
RelaylinkHandler::Impl::~Impl() {
    shutdown();
}

bool RelaylinkHandler::Impl::isRegistered() const {
    return Confluo::AppInfo::local().isValid();
}

// Lists the installed peers whose major version equals this program's, without the program itself.
// With a local major of 5, a peer at 5.2 is listed and one at 4.9 is not.
void RelaylinkHandler::Impl::getAvailableApplications(IEnumerate<const wchar_t*>& sink) const {
    const unsigned major = Confluo::AppInfo::local().numericVersion()[0];
    const std::string self = Confluo::AppInfo::localName();
    for (const Confluo::AppInfo& info : Confluo::AppInfo::all()) {
        const std::string name = info.name();
        if (name.empty() || name == self || !info.isInstalled() ||
            info.numericVersion()[0] != major)
            continue;
        // The sink gets a pointer into this string, which ends with the loop pass, so a sink must
        // copy a name it wants to keep. A false result from it stops the listing.
        const std::wstring wide = A2W_SLOW(name);
        if (!sink.Enumerate(wide.c_str()))
            return;
    }
}

// Collects the same list that getAvailableApplications gives and looks the name up, so both
// answers follow one filter. A null name is looked up as an empty one and is not found, since
// empty names are never listed.
bool RelaylinkHandler::Impl::isAvailable(const wchar_t* name) const {
    std::set<std::wstring> names;
    EnumerateIntoStdWStringInsertContainer<std::set<std::wstring>> into(&names);
    getAvailableApplications(into);
    return names.count(name ? std::wstring(name) : std::wstring()) != 0;
}

bool RelaylinkHandler::Impl::sendModel(const wchar_t* application, const wchar_t* fbxPath,
                                       bool newScene) {
    const std::string name = application ? W2A_SLOW(application) : std::string();
    // Any other peer would get an empty document, which tells it nothing about the model:
    // refused before anything is linked or sent.
    if (!TakesModels(name)) {
        ORV_LOG_ERROR("Relaylink: cannot send a model to: " << A2W_SLOW(name));
        return false;
    }
    const std::string path = fbxPath ? W2A_SLOW(fbxPath) : std::string();
    const auto scene = newScene ? Confluo::TargetScene::New : Confluo::TargetScene::Current;
    // Has to outlive sendMessage below, which works on its id; the destructor closes the document
    // on return.
    Document document;
    // The message kind depends on which program is sending: as Glazeworth it uses the kind that
    // also says which aspects to update, otherwise the general one.
    if (Confluo::AppInfo::localName() == "Glazeworth")
        Confluo::RelaylinkGlazeworthToDCCMessage::encode(
            document.id(), scene, path.c_str(), Confluo::ObjectAction::Add,
            Confluo::AspectsToUpdate::MeshesAndTextures, "???");
    else
        Confluo::RelaylinkDCCToDCCMessage::encode(document.id(), scene, path.c_str(),
                                                  Confluo::ObjectAction::Add, "???");
    return sendMessage(document.id(), name.c_str());
}

bool RelaylinkHandler::Impl::raiseApplicationWindow(const wchar_t* application) {
    const std::string name = application ? W2A_SLOW(application) : std::string();
    return raiseRemoteAppWindow(name.c_str());
}

void RelaylinkHandler::Impl::addUpdateModelCallback(UpdateModelCallback callback) {
    m_callbacks.push_back(callback);
}

// Removes only the first match: a callback added twice stays registered once. An unknown callback
// is ignored.
void RelaylinkHandler::Impl::removeUpdateModelCallback(UpdateModelCallback callback) {
    auto it = std::find(m_callbacks.begin(), m_callbacks.end(), callback);
    if (it != m_callbacks.end())
        m_callbacks.erase(it);
}

void RelaylinkHandler::Impl::dispatchMessages() {
    Confluo::RelaylinkInterAppHandler::dispatch();
}

// Tries one decoder after another and stops at the first that accepts the document. The kinds
// carry different fields, so a variable the accepted kind lacks, such as the aspects in a plain
// DCC message, is not filled by it. Only the path goes on to the callbacks; scene, action and
// scene path are just logged.
void RelaylinkHandler::Impl::messageReceived(int document) {
    auto scene = Confluo::TargetScene::New;
    auto action = Confluo::ObjectAction::Add;
    auto aspects = Confluo::AspectsToUpdate::MeshesAndTextures;
    std::string fbxPath, scenePath, camera, pattern, cacheDir;
    std::vector<std::string> objects;
    const bool decoded =
        Confluo::RelaylinkDCCToDCCMessage::decode(document, scene, fbxPath, action, scenePath) ||
        Confluo::RelaylinkDCCToBrumeMessage::decode(document, scene, fbxPath, objects, action,
                                                    camera, pattern, cacheDir, scenePath) ||
        Confluo::RelaylinkDCCToGlazeworthMessage::decode(document, scene, fbxPath, action,
                                                         scenePath) ||
        Confluo::RelaylinkGlazeworthToDCCMessage::decode(document, scene, fbxPath, action, aspects,
                                                         scenePath) ||
        Confluo::RelaylinkDCCToPacetorMessage::decode(document, scene, fbxPath, action,
                                                      scenePath) ||
        Confluo::RelaylinkPacetorToDCCMessage::decode(document, scene, fbxPath, action, scenePath);
    const std::wstring remote = A2W_SLOW(currentLink().remoteAppName());
    if (!decoded) {
        ORV_LOG_ERROR("Relaylink: could not decode command received from: "
                      << remote << L"\n"
                      << A2W_SLOW(IndentedText(document)));
        return;
    }
    const std::wstring path = A2W_SLOW(fbxPath);
    ORV_LOG_INFO("Relaylink: update model command received from: "
                 << remote << L"\n"
                 << path << L"\t" << (scene == Confluo::TargetScene::New ? 1 : 0) << L"\t"
                 << (action == Confluo::ObjectAction::Add ? 1 : 0) << L"\t" << A2W_SLOW(scenePath));
    // A callback may register or remove others while it runs: the list is walked as it was.
    const std::vector<UpdateModelCallback> callbacks = m_callbacks;
    // The newest callback is asked first, and the first to return true ends the walk. With A, B
    // and C added in that order, C returning false and B returning true means A is not called.
    for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) {
        if ((*it)(path.c_str()))
            break;
    }
}

// State 2 is logged as connected and 1 as connecting; every other value counts as disconnected.
void RelaylinkHandler::Impl::connectionStateChanged() {
    const Confluo::AppLink& link = currentLink();
    const int state = link.state();
    if (state == 2)
        ORV_LOG_INFO("Relaylink: connected to: " << A2W_SLOW(link.remoteAppName()));
    else if (state == 1)
        ORV_LOG_INFO("Relaylink: connecting to: " << A2W_SLOW(link.remoteAppName()));
    else
        ORV_LOG_INFO("Relaylink: disconnected");
}

void RelaylinkHandler::Impl::requestDispatch() {
    // Without an application object there is nowhere to post the event, and the request is
    // dropped.
    if (OrvApplication* application = OrvApplication::Instance())
        application->postRelaylinkMessageDispatchEvent();
}

void RelaylinkHandler::Impl::showApplicationWindow() {
    OrvApplication* application = OrvApplication::Instance();
    // The window may be missing as well as the application; in either case nothing is shown.
    if (OrvMainWindow* window = application ? application->MainWindow() : nullptr)
        window->show();
}

} // namespace orv
