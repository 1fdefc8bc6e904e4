#include "cflhub/CflXml.h"

#include "Trace.h"
#include "XmlDocument.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// The open documents by id. One document is used by one thread at a time; the table itself is
// shared by all.
class DocumentTable {
public:
    static DocumentTable& Instance() {
        static DocumentTable* table = new DocumentTable;
        return *table;
    }

    int add(std::unique_ptr<cflhub::XmlDocument> document) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int id = m_next++;
        m_documents.emplace(id, std::move(document));
        return id;
    }
    cflhub::XmlDocument* find(int id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_documents.find(id);
        return it == m_documents.end() ? nullptr : it->second.get();
    }
    bool remove(int id) {
        std::unique_ptr<cflhub::XmlDocument> gone;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_documents.find(id);
        if (it == m_documents.end())
            return false;
        gone = std::move(it->second);
        m_documents.erase(it);
        return true;
    }

private:
    std::mutex m_mutex;
    std::map<int, std::unique_ptr<cflhub::XmlDocument>> m_documents;
    int m_next = 1;
};

cflhub::XmlDocument* Find(int id) {
    return DocumentTable::Instance().find(id);
}

int Result(bool ok) {
    return ok ? 0 : -1;
}

} // namespace

extern "C" {

int CflXml_createDocument(void) {
    return DocumentTable::Instance().add(std::make_unique<cflhub::XmlDocument>());
}

int CflXml_parseDocument(const char* text) {
    if (!text)
        return -1;
    std::string error;
    // Reads no further than one byte past the longest text, whatever the caller hands in.
    const size_t size = strnlen(text, cflhub::XmlDocument::kMaxTextSize + 1);
    auto document = cflhub::XmlDocument::Parse(text, size, &error);
    if (!document) {
        cflhub::Trace::Hub("XML text refused: " + error + "\n");
        return -1;
    }
    return DocumentTable::Instance().add(std::move(document));
}

int CflXml_isDocumentIdValid(int document) {
    return Find(document) ? 1 : 0;
}

int CflXml_closeDocument(int document) {
    return Result(DocumentTable::Instance().remove(document));
}

int CflXml_copyDocumentToString(int document, int indent, CflXml_BufferFunction buffer,
                                void* user) {
    cflhub::XmlDocument* d = Find(document);
    if (!d || !buffer)
        return -1;
    const std::string text = d->toString(indent != 0);
    if (text.size() >= static_cast<size_t>(INT32_MAX))
        return -1;
    void* target = buffer(user, static_cast<int>(text.size() + 1));
    if (!target)
        return -1;
    std::memcpy(target, text.c_str(), text.size() + 1);
    return 0;
}

int CflXml_maxTextSize(void) {
    return static_cast<int>(cflhub::XmlDocument::kMaxTextSize);
}

int CflXml_addElement(int document, const char* name) {
    cflhub::XmlDocument* d = Find(document);
    return Result(d && name && d->addElement(name));
}

int CflXml_openElement(int document, const char* name, int index) {
    cflhub::XmlDocument* d = Find(document);
    return Result(d && d->openElement(name, index));
}

int CflXml_closeElement(int document) {
    cflhub::XmlDocument* d = Find(document);
    return Result(d && d->closeElement());
}

int CflXml_getNbElements(int document, const char* name) {
    cflhub::XmlDocument* d = Find(document);
    return d ? d->countElements(name) : -1;
}

int CflXml_getElementName(int document, const char** name) {
    cflhub::XmlDocument* d = Find(document);
    if (!d || !name || !d->current())
        return -1;
    *name = d->current()->name.c_str();
    return 0;
}

int CflXml_setStringAttribute(int document, const char* name, const char* value) {
    cflhub::XmlDocument* d = Find(document);
    return Result(d && name && value && d->setAttribute(name, value));
}

int CflXml_getStringAttribute(int document, const char* name, const char** value) {
    cflhub::XmlDocument* d = Find(document);
    const std::string* found = d && name && value ? d->attribute(name) : nullptr;
    if (!found)
        return -1;
    *value = found->c_str();
    return 0;
}

int CflXml_setDoubleAttribute(int document, const char* name, double value) {
    cflhub::XmlDocument* d = Find(document);
    return Result(d && name && d->setAttribute(name, cflhub::XmlDocument::FormatDouble(value)));
}

int CflXml_getDoubleAttribute(int document, const char* name, double* value) {
    cflhub::XmlDocument* d = Find(document);
    const std::string* found = d && name && value ? d->attribute(name) : nullptr;
    return Result(found && cflhub::XmlDocument::ParseDouble(*found, value));
}

int CflXml_setText(int document, const char* text) {
    cflhub::XmlDocument* d = Find(document);
    return Result(d && text && d->setText(text));
}

int CflXml_getText(int document, const char** text) {
    cflhub::XmlDocument* d = Find(document);
    if (!d || !text || !d->current())
        return -1;
    *text = d->current()->text.c_str();
    return 0;
}

} // extern "C"
