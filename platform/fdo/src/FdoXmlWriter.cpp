/*
 * Streams an XML document as UTF-8 to an FdoIoStream without building a tree. The names of open
 * elements sit on the stack m_open, which supplies the end tags and the indentation depth. A start
 * tag stays unfinished while m_tagOpen is set, so attributes must be written before any text or
 * child. m_hadContent records whether text came after the latest start or end tag, which decides
 * the line break before an end tag. Close ends what is still open, and the destructor calls it as
 * well.
 */
#include "Fdo/FdoXmlWriter.h"

#include "Fdo/FdoCaught.h"

#include "NumberText.h"

namespace {
const wchar_t* const kRootAttributes[][2] = {
    {L"xmlns:xs", L"http://www.w3.org/2001/XMLSchema"},
    {L"xmlns:xlink", L"http://www.w3.org/1999/xlink"},
    {L"xmlns:gml", L"http://www.opengis.net/gml"},
    {L"xmlns:fdo", L"http://fdo.osgeo.org/schemas"},
    {L"xmlns:fds", L"http://fdo.osgeo.org/schemas/fds"},
};

// Refuses null, empty names and characters that would end or split a tag. A colon passes, so
// prefixed names such as gml:id work.
bool IsName(FdoString* name) {
    if (!name || !*name)
        return false;
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'<' || *p == L'>' || *p == L'&' || *p == L'"' || *p == L'\'' || *p == L'=' ||
            *p == L'/' || *p <= L' ')
            return false;
    return true;
}
} // namespace

FdoXmlWriter* FdoXmlWriter::Create(FdoIoStream* stream, bool defaultRoot, LineFormat lineFormat,
                                   FdoSize lineLength) {
    (void)lineLength; // lines are never wrapped inside a tag
    if (!stream)
        throw FdoException::Create(L"FdoXmlWriter: no stream.");
    return new FdoXmlWriter(stream, defaultRoot, lineFormat);
}

FdoXmlWriter::FdoXmlWriter(FdoIoStream* stream, bool defaultRoot, LineFormat lineFormat)
    : m_stream(FdoSafeAddRef(stream)), m_format(lineFormat) {
    Put(L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    // The root's start tag is left unfinished, so a caller can still add attributes to it. Close
    // writes its end tag.
    if (defaultRoot) {
        WriteStartElement(L"fdo:DataStore");
        for (const auto& a : kRootAttributes)
            WriteAttribute(a[0], a[1]);
    }
}

// Closing may write to the stream, so the stream is released last. An FdoException is stopped here
// because an exception that leaves a destructor ends the program.
FdoXmlWriter::~FdoXmlWriter() {
    try {
        Close();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
    }
    FDO_SAFE_RELEASE(m_stream);
}

// Serves both text and attribute values. Tabs and line breaks become character references because
// a parser would otherwise turn them into spaces inside an attribute.
std::wstring FdoXmlWriter::Escape(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'"':
            out += L"&quot;";
            break;
        case L'\'':
            out += L"&apos;";
            break;
        case L'\r':
            out += L"&#13;";
            break;
        case L'\t':
            out += L"&#9;";
            break;
        case L'\n':
            out += L"&#10;";
            break;
        default:
            // Control characters cannot appear in XML 1.0 at all.
            if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
                out += L'?';
            else
                out += c;
        }
    }
    return out;
}

void FdoXmlWriter::Put(const std::wstring& text) {
    std::string utf8 = fdo_internal::WideToUtf8(text);
    m_stream->Write(reinterpret_cast<const FdoByte*>(utf8.data()), utf8.size());
}

void FdoXmlWriter::Break(size_t depth) {
    if (m_format == LineFormat_None)
        return;
    std::wstring s = L"\n";
    // Two spaces per level: depth 2 gives a line break and four spaces.
    if (m_format == LineFormat_Indent)
        s.append(depth * 2, L' ');
    Put(s);
}

void FdoXmlWriter::CloseTag() {
    if (m_tagOpen) {
        Put(L">");
        m_tagOpen = false;
    }
}

void FdoXmlWriter::WriteStartElement(FdoString* name) {
    if (m_closed)
        throw FdoException::Create(L"FdoXmlWriter: the document is closed.");
    if (!IsName(name))
        throw FdoException::Create(L"FdoXmlWriter: invalid element name.");
    // The parent's tag must be finished before the line break, and the depth is taken before the
    // push, so a root element gets no indentation.
    CloseTag();
    Break(m_open.size());
    Put(std::wstring(L"<") + name);
    m_open.push_back(name);
    m_tagOpen = true;
    m_hadContent = false;
}

void FdoXmlWriter::WriteAttribute(FdoString* name, FdoString* value) {
    if (!m_tagOpen)
        throw FdoException::Create(L"FdoXmlWriter: attribute outside a start tag.");
    if (!IsName(name))
        throw FdoException::Create(L"FdoXmlWriter: invalid attribute name.");
    Put(std::wstring(L" ") + name + L"=\"" + Escape(value ? value : L"") + L"\"");
}

void FdoXmlWriter::WriteCharacters(FdoString* text) {
    if (m_open.empty())
        throw FdoException::Create(L"FdoXmlWriter: text outside an element.");
    CloseTag();
    Put(Escape(text ? text : L""));
    m_hadContent = true;
}

void FdoXmlWriter::WriteEndElement() {
    if (m_open.empty())
        throw FdoException::Create(L"FdoXmlWriter: no open element.");
    // Copied, not referenced, because pop_back destroys the stored string.
    std::wstring name = m_open.back();
    m_open.pop_back();
    // Nothing came after the start tag, so the short form is used. An element given empty text has
    // its tag finished already and becomes <a></a>.
    if (m_tagOpen) {
        Put(L"/>");
        m_tagOpen = false;
    } else {
        // After text the end tag stays on the same line, as a break there would become part of the
        // text.
        if (!m_hadContent)
            Break(m_open.size());
        Put(L"</" + name + L">");
    }
    // The enclosing element now ends in a child, so its end tag goes on a line of its own.
    m_hadContent = false;
}

void FdoXmlWriter::Close() {
    if (m_closed)
        return;
    while (!m_open.empty())
        WriteEndElement();
    Break(0);
    m_closed = true;
}
