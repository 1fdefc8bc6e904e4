#pragma once
// Streaming XML writer: elements, attributes and character data as UTF-8.
#include "Fdo/FdoException.h"
#include "Fdo/FdoIoMemoryStream.h"

#include <string>
#include <vector>

class FDOAPI_EXPORT FdoXmlWriter : public FdoIDisposable {
public:
    enum LineFormat { LineFormat_None = 0, LineFormat_Indent = 1, LineFormat_Break = 2 };

    /// Takes a reference to `stream`. With `defaultRoot` the document is
    /// wrapped in "fdo:DataStore", which declares the namespaces FDO documents use.
    static FdoXmlWriter* Create(FdoIoStream* stream, bool defaultRoot = true,
                                LineFormat lineFormat = LineFormat_Indent, FdoSize lineLength = 0);

    void WriteStartElement(FdoString* name);
    /// Only directly after WriteStartElement or another attribute.
    void WriteAttribute(FdoString* name, FdoString* value);
    void WriteCharacters(FdoString* text);
    void WriteEndElement();
    /// Ends every open element (the root last); later writes throw.
    void Close();
    FdoIoStream* GetStream() const { return FdoSafeAddRef(m_stream); }

    /// Text with &, <, >, " and ' replaced by entities.
    static std::wstring Escape(const std::wstring& text);

protected:
    FdoXmlWriter(FdoIoStream* stream, bool defaultRoot, LineFormat lineFormat);
    ~FdoXmlWriter() override;

private:
    void Put(const std::wstring& text);
    void CloseTag();
    void Break(size_t depth);

    FdoIoStream* m_stream = nullptr;
    LineFormat m_format = LineFormat_None;
    std::vector<std::wstring> m_open;
    bool m_tagOpen = false;
    bool m_hadContent = false;
    bool m_closed = false;
};
