#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QScriptable>
#include <QString>
#include <QStringList>

#include <utility>

namespace velm {
namespace js {

// Base of every script class T: binds T's pointers to a script engine and gives the class the
// error texts every script class reports wrong arguments with. QScriptable is a virtual base so
// that an object has one however deep its class chain is.
template <class T, class Base = QObject>
class ObjectWrapper : public Base, public virtual QScriptable {
public:
    template <class... Args>
    explicit ObjectWrapper(Args&&... args) : Base(std::forward<Args>(args)...) {}

    // The engine the object was last handed to, else the engine of the script calling it now.
    virtual QScriptEngine* engine() const { return m_engine ? m_engine : QScriptable::engine(); }
    virtual QScriptContext* currentContext() const {
        QScriptEngine* e = engine();
        return e ? e->currentContext() : nullptr;
    }

    // Registers the conversion of pointers to T with the engine. The meta type carries the bare
    // class name ("Vec2d*") because slots declared inside the namespace are recorded that way.
    static void AddClass(QScriptEngine* engine) {
        static const int id = RegisterPointerType();
        (void)id;
        qScriptRegisterMetaType<T*>(engine, &ObjectWrapper::ToScriptValue,
                                    &ObjectWrapper::FromScriptValue);
    }

    static QScriptValue ToScriptValue(QScriptEngine* engine, T* const& object) {
        if (!object)
            return QScriptValue(QScriptValue::NullValue);
        object->setEngine(engine);
        return engine->newQObject(object, QScriptEngine::AutoOwnership,
                                  QScriptEngine::PreferExistingWrapperObject);
    }

    static void FromScriptValue(const QScriptValue& value, T*& out) {
        out = qobject_cast<T*>(value.toQObject());
    }

    static QScriptValue ThrowError(QScriptContext* context, const QString& text) {
        return context->throwError(text);
    }
    static QScriptValue ThrowTypeError(QScriptContext* context, const QString& function,
                                       const QStringList& candidates) {
        return ThrowError(context, CreateTypeErrorMsg(function, candidates));
    }
    QScriptValue ThrowError(const QString& text) const {
        QScriptContext* context = currentContext();
        return context ? ThrowError(context, text) : QScriptValue();
    }
    QScriptValue ThrowTypeError(const QString& function, const QStringList& candidates) const {
        QScriptContext* context = currentContext();
        return context ? ThrowTypeError(context, function, candidates) : QScriptValue();
    }

protected:
    virtual void setEngine(QScriptEngine* engine) { m_engine = engine; }

private:
    static int RegisterPointerType() {
        QByteArray name(T::staticMetaObject.className());
        const int colons = name.lastIndexOf("::");
        if (colons >= 0)
            name = name.mid(colons + 2);
        name += '*';
        return qRegisterMetaType<T*>(name.constData());
    }

    static QString CreateTypeErrorMsg(const QString& function, const QStringList& candidates) {
        QString text =
            QStringLiteral("TypeError: wrong argument type in call to %1; candidates are\n")
                .arg(function);
        for (const QString& candidate : candidates)
            text += function + candidate + QLatin1Char('\n');
        return text;
    }

    QScriptEngine* m_engine = nullptr;
};

// A script class with a constructor on a parent script object; T provides the static
// ScriptCtor(QScriptContext*, QScriptEngine*).
template <class T, class Base = QObject>
class ObjectWrapperWithParameterizedScriptCtor : public ObjectWrapper<T, Base> {
public:
    template <class... Args>
    explicit ObjectWrapperWithParameterizedScriptCtor(Args&&... args)
        : ObjectWrapper<T, Base>(std::forward<Args>(args)...) {}

    using ObjectWrapper<T, Base>::AddClass;

    // The conversion, then the constructor published on the parent under the name; the
    // constructor object also carries the keys of T's enumerations as numbers.
    static void AddClass(QScriptEngine* engine, QScriptValue parent, const QString& name) {
        ObjectWrapper<T, Base>::AddClass(engine);
        const QScriptValue ctor = engine->newFunction(&T::ScriptCtor, 0);
        parent.setProperty(name, engine->newQMetaObject(&T::staticMetaObject, ctor));
    }

protected:
    // The object made by a script constructor belongs to the script.
    static QScriptValue ToOwnedScriptValue(QScriptEngine* engine, T* object) {
        object->setEngine(engine);
        return engine->newQObject(object, QScriptEngine::ScriptOwnership);
    }
};

// A script class whose constructor may take no arguments: the generic constructor ignores its
// arguments. A class defining its own ScriptCtor hides this one.
template <class T, class Base = QObject>
class ObjectWrapperWithScriptCtor : public ObjectWrapperWithParameterizedScriptCtor<T, Base> {
public:
    template <class... Args>
    explicit ObjectWrapperWithScriptCtor(Args&&... args)
        : ObjectWrapperWithParameterizedScriptCtor<T, Base>(std::forward<Args>(args)...) {}

    static QScriptValue ScriptCtor(QScriptContext*, QScriptEngine* engine) {
        return ObjectWrapperWithParameterizedScriptCtor<T, Base>::ToOwnedScriptValue(engine,
                                                                                     new T());
    }
};

} // namespace js
} // namespace velm
