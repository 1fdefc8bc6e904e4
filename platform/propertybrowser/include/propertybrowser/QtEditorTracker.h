#pragma once

// The open editors of a factory, by property and by editor. A property can be open in several
// browsers at once; an editor edits one property. Editors are forgotten by address, since they
// are reported while half destroyed.

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

class QtProperty;

template <class Editor> class QtEditorTracker {
public:
    void add(Editor* editor, QtProperty* property) {
        m_editors[property].insert(editor);
        m_properties.insert(editor, property);
    }
    // Null for an editor that is not tracked (or no longer: its property went).
    QtProperty* property(QObject* editor) const { return m_properties.value(editor); }
    QSet<Editor*> editors(QtProperty* property) const { return m_editors.value(property); }
    QList<QtProperty*> properties() const { return m_editors.keys(); }
    QList<QObject*> allEditors() const { return m_properties.keys(); }

    void forgetEditor(QObject* editor) {
        QtProperty* property = m_properties.take(editor);
        auto it = m_editors.find(property);
        if (!property || it == m_editors.end())
            return;
        for (auto e = it->begin(); e != it->end(); ++e) {
            if (static_cast<QObject*>(*e) == editor) {
                it->erase(e);
                break;
            }
        }
        if (it->isEmpty())
            m_editors.erase(it);
    }
    // The property's editors, no longer tracked.
    QSet<Editor*> forgetProperty(QtProperty* property) {
        const QSet<Editor*> editors = m_editors.take(property);
        for (Editor* editor : editors)
            m_properties.remove(editor);
        return editors;
    }

private:
    QMap<QtProperty*, QSet<Editor*>> m_editors;
    QMap<QObject*, QtProperty*> m_properties;
};
