/*
 * Describes feature data as a tree: a schema holds classes, a class holds property definitions,
 * and a feature class also points to its main geometry property. Ownership runs downward through
 * reference-counted collections, while the way up is a plain parent pointer that a collection sets
 * when an item is added. Lookup by name is an exact, linear search. Each element also carries a
 * state that tells pending additions, edits and deletions apart until AcceptChanges settles them.
 * Getters that return objects add a reference for the caller.
 */
#pragma once
// Feature schema model: schemas, classes and property definitions.
#include "Fdo/FdoCollection.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoGeometry.h"

#include <string>

// A new element starts as Added, Delete moves it to Deleted, and AcceptChanges moves it to
// Unchanged. Only from Unchanged does an edit lead to Modified, so the state records what has to
// be done for the element, not merely that something was touched.
enum FdoSchemaElementState {
    FdoSchemaElementState_Added = 0,
    FdoSchemaElementState_Deleted = 1,
    FdoSchemaElementState_Detached = 2,
    FdoSchemaElementState_Modified = 3,
    FdoSchemaElementState_Unchanged = 4
};

// Tells code that holds only an FdoPropertyDefinition which concrete definition it has, so it can
// check before casting down. The numbers are spelled out, so reordering the names does not change
// their values.
enum FdoPropertyType {
    FdoPropertyType_DataProperty = 0,
    FdoPropertyType_ObjectProperty = 1,
    FdoPropertyType_GeometricProperty = 2,
    FdoPropertyType_AssociationProperty = 3,
    FdoPropertyType_RasterProperty = 4
};

// FdoClass reports the first kind and FdoFeatureClass the second.
enum FdoClassType {
    FdoClassType_Class = 0,
    FdoClassType_FeatureClass = 1,
    FdoClassType_NetworkClass = 2,
    FdoClassType_NetworkLayerClass = 3,
    FdoClassType_NetworkNodeClass = 4,
    FdoClassType_NetworkLinkClass = 5,
    FdoClassType_TopoFeatureClass = 6
};

class FdoFeatureSchema;

/// Named, described part of a schema. The parent is a plain back pointer set
/// by the collection that holds the element.
class FDOAPI_EXPORT FdoSchemaElement : public FdoIDisposable {
public:
    // The pointer leads into the element's own string and goes stale once the name changes; copy
    // the text if it must outlive a rename.
    FdoString* GetName() const { return m_name.c_str(); }
    virtual void SetName(FdoString* value);
    /// Null when no description was set.
    FdoString* GetDescription() const { return m_hasDescription ? m_description.c_str() : nullptr; }
    void SetDescription(FdoString* value);
    // Reading the state has no effect on it; only Delete, AcceptChanges and SetModified assign it
    // in this class.
    FdoSchemaElementState GetElementState() const { return m_state; }
    /// Marks the element (and its parts) for deletion by the next apply.
    virtual void Delete() { m_state = FdoSchemaElementState_Deleted; }
    /// Changes are taken as applied: every element becomes unchanged.
    virtual void AcceptChanges() { m_state = FdoSchemaElementState_Unchanged; }
    /// The element holding this one, with a reference, or null.
    FdoSchemaElement* GetParent() const { return FdoSafeAddRef(m_parent); }
    // Takes no reference on purpose: the parent already keeps its children alive through its
    // collection, and counting in both directions would form a cycle that no Release could break.
    void SetParent(FdoSchemaElement* parent) { m_parent = parent; }

protected:
    FdoSchemaElement(FdoString* name, FdoString* description);
    // Protected, as in the derived classes, so outside code cannot delete an element directly or
    // place one on the stack; its life ends through Release.
    ~FdoSchemaElement() override = default;
    // Moves only Unchanged to Modified. An element still Added stays Added after an edit, because
    // it has yet to be created as a whole, and a Deleted one stays Deleted, so an edit cannot
    // cancel the deletion.
    void SetModified() {
        if (m_state == FdoSchemaElementState_Unchanged)
            m_state = FdoSchemaElementState_Modified;
    }

private:
    std::wstring m_name;
    std::wstring m_description;
    // Keeps "no description" apart from an empty one: GetDescription returns null for the first
    // and a pointer to empty text for the second.
    bool m_hasDescription = false;
    // An element built in memory counts as new; code that loads existing elements has to call
    // AcceptChanges to bring them to Unchanged, or they keep looking like additions.
    FdoSchemaElementState m_state = FdoSchemaElementState_Added;
    FdoSchemaElement* m_parent = nullptr;
};

/// Collection of schema elements found by name (names compare exactly). When
/// it has a parent, items added become its children.
template <class OBJ> class FdoSchemaElementCollection : public FdoCollection<OBJ, FdoException> {
public:
    /// The item named `name` with a reference, or null.
    OBJ* FindItem(FdoString* name) const {
        // Scans from the front, so if two items share a name the earlier one is returned. Null
        // entries are skipped and a null name matches nothing. The test is case-sensitive: "Id"
        // does not find "ID".
        for (OBJ* o : this->m_items)
            if (o && name && std::wstring(o->GetName()) == name)
                return FdoSafeAddRef(o);
        return nullptr;
    }
    using FdoCollection<OBJ, FdoException>::GetItem;
    /// The item named `name` with a reference; throws when there is none.
    OBJ* GetItem(FdoString* name) const {
        // FindItem has already added the caller's reference, so the pointer is passed on below
        // without adding another; a second one would leak the item.
        OBJ* o = FindItem(name);
        // The exception is thrown as a pointer, so handlers must catch FdoException* and release
        // it. A null name is shown as empty text in the message, since it cannot be appended to a
        // wstring.
        if (!o)
            throw FdoException::Create(
                (std::wstring(L"Item '") + (name ? name : L"") + L"' not found in collection.")
                    .c_str());
        return o;
    }
    // Overrides the base so that items added through a plain FdoCollection reference get their
    // parent as well. The parent is set first, then the base class stores the item.
    FdoInt32 Add(OBJ* value) override {
        Adopt(value);
        return FdoCollection<OBJ, FdoException>::Add(value);
    }
    // Sets the parent just as Add does; an item's position has no influence on its parent.
    void Insert(FdoInt32 index, OBJ* value) override {
        Adopt(value);
        FdoCollection<OBJ, FdoException>::Insert(index, value);
    }

protected:
    explicit FdoSchemaElementCollection(FdoSchemaElement* parent) : m_parent(parent) {}
    ~FdoSchemaElementCollection() override = default;

private:
    // Without a parent of its own, the collection leaves the item's parent as it is instead of
    // clearing it. An element can thus sit in a second, parentless list and still point to its
    // real owner. Among collections that do have a parent, the last one it is added to wins.
    void Adopt(OBJ* value) {
        if (value && m_parent)
            value->SetParent(m_parent);
    }
    // Not counted, for the same reason as the element's back pointer: the parent owns this
    // collection, and a reference back would keep both alive.
    FdoSchemaElement* m_parent = nullptr;
};

class FDOAPI_EXPORT FdoPropertyDefinition : public FdoSchemaElement {
public:
    virtual FdoPropertyType GetPropertyType() = 0;
    bool GetIsSystem() const { return m_system; }
    // Changes the flag only; it does not stop later changes to the definition.
    void SetIsSystem(bool value) { m_system = value; }

protected:
    FdoPropertyDefinition(FdoString* name, FdoString* description, bool system)
        : FdoSchemaElement(name, description), m_system(system) {}
    ~FdoPropertyDefinition() override = default;

private:
    bool m_system = false;
};

// Describes a property that holds a plain value. The setters store what they are given without
// checking it against the data type, so a length on an Int32 or a scale on a String is accepted
// and it is up to the reader of the definition to ignore it.
class FDOAPI_EXPORT FdoDataPropertyDefinition : public FdoPropertyDefinition {
public:
    static FdoDataPropertyDefinition* Create();
    static FdoDataPropertyDefinition* Create(FdoString* name, FdoString* description,
                                             bool system = false);

    FdoPropertyType GetPropertyType() override { return FdoPropertyType_DataProperty; }
    FdoDataType GetDataType() const { return m_dataType; }
    void SetDataType(FdoDataType value) { m_dataType = value; }
    bool GetReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    /// Maximum length of a String, BLOB or CLOB; 0 when not limited.
    FdoInt32 GetLength() const { return m_length; }
    // Stored unchecked; 0 lifts the limit instead of forbidding content, so code comparing a
    // text's length with it must test for 0 first.
    void SetLength(FdoInt32 value) { m_length = value; }
    FdoInt32 GetPrecision() const { return m_precision; }
    void SetPrecision(FdoInt32 value) { m_precision = value; }
    FdoInt32 GetScale() const { return m_scale; }
    void SetScale(FdoInt32 value) { m_scale = value; }
    bool GetNullable() const { return m_nullable; }
    void SetNullable(bool value) { m_nullable = value; }
    /// The default value as text; empty when there is none.
    FdoString* GetDefaultValue() const { return m_default.c_str(); }
    // Null and an empty string have the same effect, so a default value of empty text cannot be
    // told from having no default.
    void SetDefaultValue(FdoString* value) { m_default = value ? value : L""; }
    bool GetIsAutoGenerated() const { return m_autoGenerated; }
    void SetIsAutoGenerated(bool value) { m_autoGenerated = value; }

protected:
    FdoDataPropertyDefinition(FdoString* name, FdoString* description, bool system)
        : FdoPropertyDefinition(name, description, system) {}
    ~FdoDataPropertyDefinition() override = default;

private:
    // Taken together, these initial values describe a nullable, writable String of unlimited
    // length with no default value, so a caller needs to set only what differs.
    FdoDataType m_dataType = FdoDataType_String;
    bool m_readOnly = false;
    FdoInt32 m_length = 0;
    FdoInt32 m_precision = 0;
    FdoInt32 m_scale = 0;
    bool m_nullable = true;
    std::wstring m_default;
    bool m_autoGenerated = false;
};

class FDOAPI_EXPORT FdoGeometricPropertyDefinition : public FdoPropertyDefinition {
public:
    static FdoGeometricPropertyDefinition* Create();
    static FdoGeometricPropertyDefinition* Create(FdoString* name, FdoString* description,
                                                  bool readOnly = false, bool hasElevation = false,
                                                  bool hasMeasure = false);

    FdoPropertyType GetPropertyType() override { return FdoPropertyType_GeometricProperty; }
    /// FdoGeometricType flags; all four by default.
    FdoInt32 GetGeometryTypes() const { return m_geometryTypes; }
    // Replaces the whole mask instead of adding to it. To allow points and curves, pass
    // FdoGeometricType_Point | FdoGeometricType_Curve; to add one kind, combine it with
    // GetGeometryTypes first.
    void SetGeometryTypes(FdoInt32 value) { m_geometryTypes = value; }
    bool GetReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    bool GetHasElevation() const { return m_hasElevation; }
    void SetHasElevation(bool value) { m_hasElevation = value; }
    bool GetHasMeasure() const { return m_hasMeasure; }
    void SetHasMeasure(bool value) { m_hasMeasure = value; }
    /// Name of the spatial context; empty when none.
    FdoString* GetSpatialContextAssociation() const { return m_spatialContext.c_str(); }
    // Stores the context by name only, with no link to a context object and no check that one
    // exists. Null removes the association.
    void SetSpatialContextAssociation(FdoString* value) { m_spatialContext = value ? value : L""; }

protected:
    // The system flag is fixed to false here, as Create offers no argument for it; SetIsSystem can
    // still turn it on afterwards.
    FdoGeometricPropertyDefinition(FdoString* name, FdoString* description, bool readOnly,
                                   bool hasElevation, bool hasMeasure)
        : FdoPropertyDefinition(name, description, false), m_readOnly(readOnly),
          m_hasElevation(hasElevation), m_hasMeasure(hasMeasure) {}
    ~FdoGeometricPropertyDefinition() override = default;

private:
    // Starts with all four bits set, so a new property accepts each kind until SetGeometryTypes
    // narrows it.
    FdoInt32 m_geometryTypes = FdoGeometricType_Point | FdoGeometricType_Curve |
                               FdoGeometricType_Surface | FdoGeometricType_Solid;
    bool m_readOnly = false;
    bool m_hasElevation = false;
    bool m_hasMeasure = false;
    std::wstring m_spatialContext;
};

// Holds data and geometric definitions side by side in one order; GetPropertyType tells them
// apart.
class FDOAPI_EXPORT FdoPropertyDefinitionCollection
    : public FdoSchemaElementCollection<FdoPropertyDefinition> {
public:
    // The parent is optional: without one, the collection is a loose list whose items keep the
    // parent they already have.
    static FdoPropertyDefinitionCollection* Create(FdoSchemaElement* parent = nullptr) {
        return new FdoPropertyDefinitionCollection(parent);
    }

protected:
    explicit FdoPropertyDefinitionCollection(FdoSchemaElement* parent)
        : FdoSchemaElementCollection(parent) {}
    ~FdoPropertyDefinitionCollection() override = default;
};

/// The identity properties of a class; they also belong to its properties.
class FDOAPI_EXPORT FdoDataPropertyDefinitionCollection
    : public FdoSchemaElementCollection<FdoDataPropertyDefinition> {
public:
    static FdoDataPropertyDefinitionCollection* Create(FdoSchemaElement* parent = nullptr) {
        return new FdoDataPropertyDefinitionCollection(parent);
    }

protected:
    // Drops the parent and gives the base null, so adding a property here leaves its parent alone.
    // Identity properties also belong to the class's property list, and that list is the one to
    // set their parent; a property added only here gets none. The argument remains so that
    // creation looks the same as for the other collections, and the cast to void silences the
    // unused-parameter warning.
    explicit FdoDataPropertyDefinitionCollection(FdoSchemaElement* parent)
        : FdoSchemaElementCollection(nullptr) {
        (void)parent;
    }
    ~FdoDataPropertyDefinitionCollection() override = default;
};

class FDOAPI_EXPORT FdoClassDefinition : public FdoSchemaElement {
public:
    virtual FdoClassType GetClassType() = 0;
    /// Properties in order, with a reference; changing the collection changes the class.
    FdoPropertyDefinitionCollection* GetProperties() const { return FdoSafeAddRef(m_properties); }
    // Returns the live list with a reference. Its members are the same objects as in the property
    // list, so a change to one shows in both.
    FdoDataPropertyDefinitionCollection* GetIdentityProperties() const {
        return FdoSafeAddRef(m_identity);
    }
    bool GetIsAbstract() const { return m_abstract; }
    void SetIsAbstract(bool value) { m_abstract = value; }
    /// "Schema:Class" when the class belongs to a schema, else the class name.
    std::wstring GetQualifiedName() const;
    // The base version resets only the element's own state; a class needs its own because its
    // properties carry states as well.
    void AcceptChanges() override;

protected:
    FdoClassDefinition(FdoString* name, FdoString* description);
    ~FdoClassDefinition() override;

private:
    // Held as raw counted pointers, unlike FdoPtr, so references have to be added and released by
    // hand.
    FdoPropertyDefinitionCollection* m_properties = nullptr;
    FdoDataPropertyDefinitionCollection* m_identity = nullptr;
    bool m_abstract = false;
};

/// A class without geometry.
class FDOAPI_EXPORT FdoClass : public FdoClassDefinition {
public:
    static FdoClass* Create();
    static FdoClass* Create(FdoString* name, FdoString* description);
    FdoClassType GetClassType() override { return FdoClassType_Class; }

protected:
    FdoClass(FdoString* name, FdoString* description) : FdoClassDefinition(name, description) {}
    ~FdoClass() override = default;
};

/// A class whose features have a main geometry.
class FDOAPI_EXPORT FdoFeatureClass : public FdoClassDefinition {
public:
    static FdoFeatureClass* Create();
    static FdoFeatureClass* Create(FdoString* name, FdoString* description);
    FdoClassType GetClassType() override { return FdoClassType_FeatureClass; }
    /// The main geometry property with a reference, or null.
    FdoGeometricPropertyDefinition* GetGeometryProperty() const {
        return FdoSafeAddRef(m_geometry);
    }
    // Selects which geometric property is the main one; a class may list several geometric
    // properties, but this pointer names just one.
    void SetGeometryProperty(FdoGeometricPropertyDefinition* value);

protected:
    FdoFeatureClass(FdoString* name, FdoString* description)
        : FdoClassDefinition(name, description) {}
    ~FdoFeatureClass() override;

private:
    FdoGeometricPropertyDefinition* m_geometry = nullptr;
};

// When created with a schema as parent, it makes that schema the parent of each class added, which
// is how a class can find the schema it belongs to.
class FDOAPI_EXPORT FdoClassCollection : public FdoSchemaElementCollection<FdoClassDefinition> {
public:
    static FdoClassCollection* Create(FdoSchemaElement* parent = nullptr) {
        return new FdoClassCollection(parent);
    }

protected:
    explicit FdoClassCollection(FdoSchemaElement* parent) : FdoSchemaElementCollection(parent) {}
    ~FdoClassCollection() override = default;
};

class FDOAPI_EXPORT FdoFeatureSchema : public FdoSchemaElement {
public:
    static FdoFeatureSchema* Create();
    static FdoFeatureSchema* Create(FdoString* name, FdoString* description);
    /// Classes in order, with a reference.
    FdoClassCollection* GetClasses() const { return FdoSafeAddRef(m_classes); }
    // Overridden because a schema holds classes whose states are separate from its own.
    void AcceptChanges() override;

protected:
    FdoFeatureSchema(FdoString* name, FdoString* description);
    ~FdoFeatureSchema() override;

private:
    FdoClassCollection* m_classes = nullptr;
};

class FDOAPI_EXPORT FdoFeatureSchemaCollection
    : public FdoSchemaElementCollection<FdoFeatureSchema> {
public:
    static FdoFeatureSchemaCollection* Create(FdoSchemaElement* parent = nullptr) {
        return new FdoFeatureSchemaCollection(parent);
    }

protected:
    // A parent is usually left out here, since schemas are the top of the tree; GetParent on a
    // schema then returns null unless one was set elsewhere.
    explicit FdoFeatureSchemaCollection(FdoSchemaElement* parent)
        : FdoSchemaElementCollection(parent) {}
    ~FdoFeatureSchemaCollection() override = default;
};
