#pragma once

#include <QObject>
#include <QString>

#include "svcore/images/Color4B.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// A script colour of four bytes. Components are written as integers of which the low 8 bits are
// kept (300 gives 44, -1 gives 255), as the byte colours of the rest of the system do.
class SVSCRIPT_EXPORT Color : public ObjectWrapperWithScriptCtor<Color, QObject> {
    Q_OBJECT
    Q_PROPERTY(int R READ GetR WRITE SetR)
    Q_PROPERTY(int G READ GetG WRITE SetG)
    Q_PROPERTY(int B READ GetB WRITE SetB)
    Q_PROPERTY(int A READ GetA WRITE SetA)

public:
    Color() = default;
    explicit Color(const orv::Color4B& value) : m_value(value) {}

    const orv::Color4B& value() const { return m_value; }

    int GetR() const { return m_value.r(); }
    void SetR(int value) { m_value.r() = static_cast<unsigned char>(value & 0xFF); }
    int GetG() const { return m_value.g(); }
    void SetG(int value) { m_value.g() = static_cast<unsigned char>(value & 0xFF); }
    int GetB() const { return m_value.b(); }
    void SetB(int value) { m_value.b() = static_cast<unsigned char>(value & 0xFF); }
    int GetA() const { return m_value.a(); }
    void SetA(int value) { m_value.a() = static_cast<unsigned char>(value & 0xFF); }

    // Fewer than three arguments: all zero; three: opaque; four or more: r, g, b, a.
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

public slots:
    QString ToString() const;

private:
    orv::Color4B m_value;
};

} // namespace js
} // namespace velm
