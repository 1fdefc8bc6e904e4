/*
 * Turns a LandXML file into the QV object model. loadLandXMLFile takes the bytes through XmlGuard,
 * lets libxml2 build a tree with a hook that stops at an entity declaration, and gives the root to
 * Reader, which fills a fresh QV::LandXML. The result moves into m_content only at the end, so a
 * failed load leaves no content but a text in m_error. The getters look into m_content and fall
 * back to defaults or empty maps when there is none. isLandXMLFileValid is a separate check that
 * streams no further than the root element.
 */
#include "svdata/LandXMLParser.h"

#include "svdata/Database.h"

#include "featuredb/Utf8.h"
#include "svxmlguard/XmlGuard.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace QV {

// m_what is built from the member, since the parameter has been moved from by then. This needs
// m_message to be declared before m_what, because members are initialised in declaration order.
Exception::Exception(std::wstring message)
    : m_message(std::move(message)), m_what(fdo::ToUtf8(m_message.c_str())) {}

} // namespace QV

namespace orv {

namespace {

// ------------------------------------------------------------------------------------------
// XML access

bool Is(const xmlNode* node, const char* name) {
    // The name is compared without its namespace prefix and with its case. The type test keeps out
    // other nodes, since libxml2 gives text and comment nodes names as well.
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        // Only A to Z are folded, by hand, so the result does not depend on the process locale.
        // Bytes of multi-byte UTF-8 characters must match exactly.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The attribute's value without namespace; nullopt when the element has none.
std::optional<std::string> Attr(const xmlNode* node, const char* name) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0)
            continue;
        const xmlNode* c = a->children;
        // An attribute written as name="" has no child node. It gives an empty string rather than
        // nullopt, so callers can tell it from a missing one.
        if (!c)
            return std::string();
        // The usual value is a single text node and is copied directly. A value with entity
        // references can be split over several nodes, which libxml2 has to join.
        if (!c->next && c->type == XML_TEXT_NODE && c->content)
            return std::string(reinterpret_cast<const char*>(c->content));
        xmlChar* joined = xmlNodeListGetString(node->doc, c, 1);
        std::string value(joined ? reinterpret_cast<const char*>(joined) : "");
        // The joined string is the caller's to free, so it is copied into value first.
        xmlFree(joined);
        return value;
    }
    return std::nullopt;
}

// A missing attribute and an empty one look the same here. Code that must tell them apart calls
// Attr, as readRoadway does.
std::wstring WAttr(const xmlNode* node, const char* name) {
    auto v = Attr(node, name);
    return v ? fdo::FromUtf8(v->c_str()) : std::wstring();
}

// The text of an element (text and CDATA children, joined): a view of its one text child, or
// of the joined children kept in `scratch`.
std::string_view Text(const xmlNode* node, std::string& scratch) {
    // Only direct children count: text inside a nested element is left out. A view of a node's
    // content lasts as long as the tree, but a view of scratch only until scratch changes, so use
    // the result before the next call with the same buffer.
    const xmlNode* c = node->children;
    if (c && !c->next && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE))
        return c->content ? std::string_view(reinterpret_cast<const char*>(c->content))
                          : std::string_view();
    scratch.clear();
    for (; c; c = c->next) {
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            scratch += reinterpret_cast<const char*>(c->content);
    }
    return scratch;
}

// The copy is made before scratch goes out of scope, since the view may point into it.
std::string Text(const xmlNode* node) {
    std::string scratch;
    return std::string(Text(node, scratch));
}

// ------------------------------------------------------------------------------------------
// Numbers: the C locale's form whatever the process locale, finite values only.

bool IsSpace(char c) {
    // A comma separates like a blank, so "1,2 3" reads as three numbers.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

// Reads whitespace-separated numbers into `out`; the count read, or -1 when the text holds
// something else than numbers or more than `max` of them.
int ReadNumbers(std::string_view text, double* out, int max) {
    const char* p = text.data();
    const char* end = p + text.size();
    int n = 0;
    while (true) {
        while (p < end && IsSpace(*p))
            ++p;
        // The end is tested before the limit, so blanks after the last allowed number do no harm.
        // With max 3, "1 2 3 " returns 3, while "1 2 3 4" finds another token and returns -1. An
        // empty text returns 0.
        if (p == end)
            return n;
        if (n == max)
            return -1;
        // std::from_chars accepts a minus sign but no leading plus, so the plus is stepped over.
        if (*p == '+')
            ++p;
        double v = 0.0;
        auto r = std::from_chars(p, end, v);
        // std::from_chars also reads "inf" and "nan", which the finite test turns away.
        if (r.ec != std::errc() || !std::isfinite(v))
            return -1;
        // A number must end at a separator or at the end of the text: "12abc" stops after 12 and
        // fails the whole text. By then out may hold earlier values, so callers must go by the
        // returned count.
        if (r.ptr < end && !IsSpace(*r.ptr))
            return -1;
        out[n++] = v;
        p = r.ptr;
    }
}

// Every number of a list, nullopt when something else is in it.
std::optional<std::vector<double>> ReadNumberList(std::string_view text) {
    // Takes the same number form as ReadNumbers, without a limit. An empty text gives an empty
    // list, not nullopt. One bad token rejects the whole list, because skipping it would shift
    // each later value to another coordinate.
    std::vector<double> values;
    const char* p = text.data();
    const char* end = p + text.size();
    while (true) {
        while (p < end && IsSpace(*p))
            ++p;
        if (p == end)
            return values;
        if (*p == '+')
            ++p;
        double v = 0.0;
        auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc() || !std::isfinite(v) || (r.ptr < end && !IsSpace(*r.ptr)))
            return std::nullopt;
        values.push_back(v);
        p = r.ptr;
    }
}

std::optional<double> NumberAttr(const xmlNode* node, const char* name) {
    auto v = Attr(node, name);
    if (!v)
        return std::nullopt;
    double d = 0.0;
    // Exactly one number is wanted: "", "abc" and "1 2" give nullopt, just as a missing attribute
    // does.
    if (ReadNumbers(*v, &d, 1) != 1)
        return std::nullopt;
    return d;
}

double NumberAttrOr(const xmlNode* node, const char* name, double fallback) {
    // The fallback also stands in for a value that is present but unreadable.
    auto v = NumberAttr(node, name);
    return v ? *v : fallback;
}

// Moves p past the integer, so that calls can be chained over one text. "12.5" fails, because the
// dot is no separator. After a failure p may already have moved and out may be set, so neither
// should be used. What follows the last integer is for the caller to check.
bool ReadInteger(const char*& p, const char* end, long long& out) {
    while (p < end && IsSpace(*p))
        ++p;
    if (p == end)
        return false;
    if (*p == '+')
        ++p;
    auto r = std::from_chars(p, end, out);
    if (r.ec != std::errc() || (r.ptr < end && !IsSpace(*r.ptr)))
        return false;
    p = r.ptr;
    return true;
}

QV::State ReadState(const xmlNode* node) {
    auto v = Attr(node, "state");
    if (!v)
        return QV::State::None;
    if (EqualsNoCase(*v, "existing"))
        return QV::State::Existing;
    if (EqualsNoCase(*v, "proposed"))
        return QV::State::Proposed;
    if (EqualsNoCase(*v, "abandoned"))
        return QV::State::Abandoned;
    if (EqualsNoCase(*v, "destroyed"))
        return QV::State::Destroyed;
    // An unknown word counts as no state at all, and StatePasses later treats None like Existing.
    return QV::State::None;
}

int LinearUnit(const std::string& text, int fallback) {
    static const struct {
        const char* name;
        int unit;
    } kUnits[] = {
        {"millimeter", LandXMLUnit::Millimeters},
        {"centimeter", LandXMLUnit::Centimeters},
        {"meter", LandXMLUnit::Meters},
        {"kilometer", LandXMLUnit::Kilometers},
        {"inch", LandXMLUnit::Inches},
        {"foot", LandXMLUnit::Feet},
        {"USSurveyFoot", LandXMLUnit::USSurveyFeet},
        {"yard", LandXMLUnit::Yards},
        {"mile", LandXMLUnit::Miles},
    };
    // Names match in any case, so "ussurveyfoot" is found as well. A name outside the table keeps
    // the fallback, which readUnits has chosen from the Metric or Imperial element.
    for (const auto& u : kUnits) {
        if (EqualsNoCase(text, u.name))
            return u.unit;
    }
    return fallback;
}

// ------------------------------------------------------------------------------------------
// The object model from the element tree

class Reader {
public:
    // Holds a reference to the model, which must outlive the Reader. The named points collected in
    // read belong to one document, so a Reader serves one root.
    explicit Reader(QV::LandXML& out) : m_out(out) {}

    void read(const xmlNode* root) {
        m_out.version = WAttr(root, "version");
        // Named points first: geometry anywhere in the file may refer to them.
        for (const xmlNode* n = root->children; n; n = n->next) {
            if (Is(n, "CgPoints"))
                readCgPoints(n);
        }
        // By now m_cgPoints is complete, so the remaining sections may come in any order in the
        // file.
        for (const xmlNode* n = root->children; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            if (Is(n, "Units"))
                readUnits(n);
            else if (Is(n, "CoordinateSystem"))
                readCoordinateSystem(n);
            else if (Is(n, "Surfaces"))
                forEach(n, "Surface", [&](const xmlNode* s) { readSurface(s); });
            else if (Is(n, "Alignments"))
                forEach(n, "Alignment", [&](const xmlNode* a) { readAlignment(a); });
            else if (Is(n, "Roadways"))
                forEach(n, "Roadway", [&](const xmlNode* r) { readRoadway(r); });
            else if (Is(n, "Parcels"))
                forEach(n, "Parcel", [&](const xmlNode* p) {
                    QV::Parcel parcel;
                    readParcel(p, parcel);
                    // The name is the map key, so a top-level parcel without one is dropped.
                    // emplace leaves an existing entry alone, and the first parcel of a name
                    // stays.
                    if (!parcel.name.empty())
                        m_out.parcels.emplace(parcel.name, std::move(parcel));
                });
            else if (Is(n, "PipeNetworks"))
                forEach(n, "PipeNetwork", [&](const xmlNode* p) { readPipeNetwork(p); });
        }
    }

private:
    // Visits direct children only. Deeper levels are reached by nesting calls, as for Pipes and
    // Pipe.
    template <class F> static void forEach(const xmlNode* parent, const char* name, F&& f) {
        for (const xmlNode* c = parent->children; c; c = c->next) {
            if (Is(c, name))
                f(c);
        }
    }

    // The first match wins; later siblings of the same name are ignored by callers that use this.
    static const xmlNode* child(const xmlNode* parent, const char* name) {
        for (const xmlNode* c = parent->children; c; c = c->next) {
            if (Is(c, name))
                return c;
        }
        return nullptr;
    }

    static QV::Point pointFromText(std::string_view text) {
        QV::Point p;
        double v[3];
        // "10 20" gives dims 2 and "10 20 5" gives dims 3. With fewer than two numbers, more than
        // three or a bad token, the point stays as constructed, and callers find that out through
        // valid(). Reading into v first keeps half-read coordinates out of p.
        int n = ReadNumbers(text, v, 3);
        if (n >= 2) {
            p.dims = n;
            for (int i = 0; i < n; ++i)
                p.v[i] = v[i];
        }
        return p;
    }

    // A point element: its own coordinates, or the named point its pntRef names.
    QV::Point point(const xmlNode* node) const {
        if (!node)
            return QV::Point();
        QV::Point p = pointFromText(Text(node));
        // Coordinates in the element win over its pntRef. A reference to an unknown name returns
        // the invalid point, so callers need to test only valid().
        if (!p.valid()) {
            if (auto ref = Attr(node, "pntRef")) {
                auto it = m_cgPoints.find(*ref);
                if (it != m_cgPoints.end())
                    return it->second;
            }
        }
        return p;
    }

    void readCgPoints(const xmlNode* node) {
        forEach(node, "CgPoint", [&](const xmlNode* c) {
            auto name = Attr(c, "name");
            if (!name)
                return;
            QV::Point p = pointFromText(Text(c));
            // A point without readable coordinates of its own is left out: a pntRef is not
            // followed here, as the map is still being filled. Of several points with one name,
            // the first is kept.
            if (p.valid())
                m_cgPoints.emplace(*name, p);
        });
    }

    void readUnits(const xmlNode* node) {
        for (const xmlNode* c = node->children; c; c = c->next) {
            bool metric = Is(c, "Metric");
            if (!metric && !Is(c, "Imperial"))
                continue;
            // The schema's defaults: metres or feet, diameters in millimetres or inches.
            int linear = metric ? LandXMLUnit::Meters : LandXMLUnit::Feet;
            int diameter = metric ? LandXMLUnit::Millimeters : LandXMLUnit::Inches;
            // The two units are independent. Imperial with linearUnit="USSurveyFoot" and no
            // diameterUnit gives US survey feet for lengths and inches for diameters.
            if (auto v = Attr(c, "linearUnit"))
                linear = LinearUnit(*v, linear);
            if (auto v = Attr(c, "diameterUnit"))
                diameter = LinearUnit(*v, diameter);
            m_out.linearUnit = linear;
            m_out.diameterUnit = diameter;
            // The first Metric or Imperial element decides. Without either, the model keeps the
            // units it was constructed with.
            return;
        }
    }

    void readCoordinateSystem(const xmlNode* node) {
        // Set even when the element has no attributes. The attributes are stored here
        // uninterpreted, and getCoordinateSystem chooses among them later.
        m_out.hasCoordinateSystem = true;
        for (const xmlAttr* a = node->properties; a; a = a->next) {
            std::wstring name = fdo::FromUtf8(reinterpret_cast<const char*>(a->name));
            m_out.coordinateSystem[name] = WAttr(node, reinterpret_cast<const char*>(a->name));
        }
    }

    void readSurface(const xmlNode* node) {
        QV::Surface s;
        s.name = WAttr(node, "name");
        // Tested before the definition is read, so an unnamed or repeated surface costs no pass
        // over its points. The first surface of a name wins, and the other named objects below
        // follow the same rule.
        if (s.name.empty() || m_out.surfaces.count(s.name))
            return;
        s.desc = WAttr(node, "desc");
        s.state = ReadState(node);
        if (const xmlNode* def = child(node, "Definition")) {
            // Tells a surface with an empty Definition from one that has none.
            s.hasDefinition = true;
            s.definition.surfType = WAttr(def, "surfType");
            if (const xmlNode* pnts = child(def, "Pnts"))
                readPoints(pnts, s.definition.points);
            if (const xmlNode* faces = child(def, "Faces"))
                readFaces(faces, s.definition.faces);
        }
        // The key is copied from s.name before s is moved from, since a pair builds its first
        // member before its second.
        m_out.surfaces.emplace(s.name, std::move(s));
    }

    static void readPoints(const xmlNode* pnts, std::vector<QV::P>& out) {
        // One buffer serves the whole loop, so joined texts do not need a new string for each
        // point.
        std::string scratch;
        for (const xmlNode* c = pnts->children; c; c = c->next) {
            if (!Is(c, "P"))
                continue;
            QV::P p;
            if (auto name = Attr(c, "name"))
                p.name = fdo::FromUtf8(name->c_str());
            if (auto id = Attr(c, "id")) {
                const char* b = id->data();
                const char* e = b + id->size();
                long long v = 0;
                if (ReadInteger(b, e, v)) {
                    while (b < e && IsSpace(*b))
                        ++b;
                    // The whole attribute must be one integer. "12 " sets the id, while "12a" and
                    // "12 13" leave hasId unset; the point itself is kept either way.
                    if (b == e) {
                        p.hasId = true;
                        p.id = v;
                    }
                }
            }
            // No pntRef is looked up here, unlike in point(). A P with unreadable coordinates is
            // still added to the list, so users must test its point.
            p.point = pointFromText(Text(c, scratch));
            out.push_back(std::move(p));
        }
    }

    static void readFaces(const xmlNode* faces, std::vector<QV::Face>& out) {
        std::string scratch;
        for (const xmlNode* c = faces->children; c; c = c->next) {
            if (!Is(c, "F"))
                continue;
            QV::Face f;
            std::string_view text = Text(c, scratch);
            const char* b = text.data();
            const char* e = b + text.size();
            // The order matters: each call continues where the one before left b, and && stops at
            // the first failure.
            f.valid =
                ReadInteger(b, e, f.p[0]) && ReadInteger(b, e, f.p[1]) && ReadInteger(b, e, f.p[2]);
            if (f.valid) {
                while (b < e && IsSpace(*b))
                    ++b;
                // Nothing but separators may follow the third number: "1 2 3" is valid, "1 2 3 4"
                // is not. A bad face is still stored, with valid false, and its numbers must not
                // be used then.
                f.valid = (b == e);
            }
            if (auto i = Attr(c, "i"))
                f.invisible = (*i == "1" || *i == "true");
            out.push_back(f);
        }
    }

    QV::Rotation rotation(const xmlNode* node) const {
        auto v = Attr(node, "rot");
        // None leaves the direction open. LandXMLAlignmentConverter then works it out from the
        // side of the PI or, without one, takes the shorter arc.
        if (!v)
            return QV::Rotation::None;
        if (EqualsNoCase(*v, "cw"))
            return QV::Rotation::Clockwise;
        if (EqualsNoCase(*v, "ccw"))
            return QV::Rotation::CounterClockwise;
        return QV::Rotation::None;
    }

    void readPointList(const xmlNode* list, int dims, std::vector<QV::Point>& out) const {
        auto values = ReadNumberList(Text(list));
        if (!values)
            return;
        // Takes whole groups only: seven values with dims 3 give two points, and the seventh is
        // left over. Writing the test as a sum avoids subtracting from an unsigned size, which
        // would wrap round for a short list.
        for (size_t i = 0; i + dims <= values->size(); i += dims) {
            QV::Point p;
            p.dims = dims;
            for (int k = 0; k < dims; ++k)
                p.v[k] = (*values)[i + k];
            out.push_back(p);
        }
    }

    // Keeps the elements in file order, which the converter relies on when it joins them into one
    // line. Elements of unknown kinds are passed over.
    void readCoordGeom(const xmlNode* node, QV::CoordGeom& out) const {
        for (const xmlNode* c = node->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            QV::GeomElement g;
            if (Is(c, "Line")) {
                g.kind = QV::GeomElement::Line;
            } else if (Is(c, "Curve")) {
                g.kind = QV::GeomElement::Curve;
                g.center = point(child(c, "Center"));
                g.pi = point(child(c, "PI"));
                // Zero stands for a radius that is not given. The converter then derives it from
                // the tangent length and the deflection at the PI.
                g.radius = NumberAttrOr(c, "radius", 0.0);
            } else if (Is(c, "Spiral")) {
                g.kind = QV::GeomElement::Spiral;
                g.pi = point(child(c, "PI"));
            } else if (Is(c, "IrregularLine")) {
                g.kind = QV::GeomElement::IrregularLine;
                // The 3D list is preferred when both are present. The 2D one is not consulted even
                // if the 3D list turns out to be unreadable.
                if (const xmlNode* l = child(c, "PntList3D"))
                    readPointList(l, 3, g.points);
                else if (const xmlNode* l2 = child(c, "PntList2D"))
                    readPointList(l2, 2, g.points);
            } else if (Is(c, "Chain")) {
                g.kind = QV::GeomElement::Chain;
                std::string text = Text(c);
                size_t i = 0;
                // The text is a list of point names. Blanks and commas separate them, so a name
                // containing either cannot be found.
                while (i < text.size()) {
                    while (i < text.size() && IsSpace(text[i]))
                        ++i;
                    size_t j = i;
                    while (j < text.size() && !IsSpace(text[j]))
                        ++j;
                    if (j > i) {
                        auto it = m_cgPoints.find(text.substr(i, j - i));
                        // An unknown name is skipped, and the chain then runs straight between its
                        // neighbours.
                        if (it != m_cgPoints.end())
                            g.points.push_back(it->second);
                    }
                    i = j;
                }
            } else {
                continue;
            }
            // Start, End and the attributes below are read alike for each kind. A missing child
            // reaches point() as null and comes back as an invalid point, which the converter
            // tests before it draws a line, curve or spiral.
            g.start = point(child(c, "Start"));
            g.end = point(child(c, "End"));
            g.rot = rotation(c);
            g.length = NumberAttrOr(c, "length", 0.0);
            out.elements.push_back(std::move(g));
        }
    }

    void readAlignment(const xmlNode* node) {
        QV::Alignment a;
        a.name = WAttr(node, "name");
        if (a.name.empty() || m_out.alignments.count(a.name))
            return;
        a.desc = WAttr(node, "desc");
        a.state = ReadState(node);
        a.staStart = NumberAttrOr(node, "staStart", 0.0);
        a.length = NumberAttrOr(node, "length", 0.0);
        if (const xmlNode* cg = child(node, "CoordGeom")) {
            // Set by the presence of CoordGeom, even if no element in it could be read. The
            // converter returns an empty line for an alignment without it.
            a.hasCoordGeom = true;
            readCoordGeom(cg, a.coordGeom);
        }
        forEach(node, "Profile", [&](const xmlNode* p) {
            QV::Profile profile;
            profile.name = WAttr(p, "name");
            forEach(p, "ProfAlign", [&](const xmlNode* pa) {
                QV::ProfAlign prof;
                prof.name = WAttr(pa, "name");
                for (const xmlNode* v = pa->children; v; v = v->next) {
                    bool curve = Is(v, "ParaCurve") || Is(v, "CircCurve");
                    if (!curve && !Is(v, "PVI"))
                        continue;
                    double se[2];
                    // Station and elevation are both needed. A vertex with one number or three is
                    // dropped, and the rest of the profile is kept.
                    if (ReadNumbers(Text(v), se, 2) != 2)
                        continue;
                    QV::PVI pvi;
                    pvi.station = se[0];
                    pvi.elevation = se[1];
                    // Parabolic and circular curves share this one field; a plain PVI leaves it at
                    // its default.
                    if (curve)
                        pvi.curveLength = NumberAttrOr(v, "length", 0.0);
                    prof.pvis.push_back(pvi);
                }
                profile.profAligns.push_back(std::move(prof));
            });
            a.profiles.push_back(std::move(profile));
        });
        m_out.alignments.emplace(a.name, std::move(a));
    }

    void readRoadway(const xmlNode* node) {
        QV::Roadway r;
        r.name = WAttr(node, "name");
        if (r.name.empty() || m_out.roadways.count(r.name))
            return;
        r.desc = WAttr(node, "desc");
        r.state = ReadState(node);
        if (auto refs = Attr(node, "alignmentRefs")) {
            // Set even for an empty attribute, so that an empty list of references can be told
            // from none.
            r.hasAlignmentRefs = true;
            std::wstring text = fdo::FromUtf8(refs->c_str());
            size_t i = 0;
            while (i < text.size()) {
                // Splits on white space alone, unlike IsSpace: "A,B C" gives the two references
                // "A,B" and "C".
                while (i < text.size() && std::iswspace(text[i]))
                    ++i;
                size_t j = i;
                while (j < text.size() && !std::iswspace(text[j]))
                    ++j;
                if (j > i)
                    r.alignmentRefs.push_back(text.substr(i, j - i));
                i = j;
            }
        }
        m_out.roadways.emplace(r.name, std::move(r));
    }

    void readParcel(const xmlNode* node, QV::Parcel& p) const {
        p.name = WAttr(node, "name");
        p.desc = WAttr(node, "desc");
        p.state = ReadState(node);
        p.area = NumberAttrOr(node, "area", 0.0);
        const xmlNode* cg = child(node, "CoordGeom");
        // A CoordGeom directly under the parcel is preferred, and the one inside Exterior is used
        // only when there is none.
        if (!cg) {
            if (const xmlNode* ext = child(node, "Exterior"))
                cg = child(ext, "CoordGeom");
        }
        if (cg) {
            p.hasCoordGeom = true;
            readCoordGeom(cg, p.coordGeom);
        }
        forEach(node, "Parcels", [&](const xmlNode* subs) {
            forEach(subs, "Parcel", [&](const xmlNode* s) {
                QV::Parcel sub;
                // Recurses as deep as parcels are nested. Sub-parcels go into a vector rather than
                // a map, so those without a name or with a repeated one are kept too.
                readParcel(s, sub);
                p.parcels.push_back(std::move(sub));
            });
        });
    }

    void readPipeNetwork(const xmlNode* node) {
        // The name is handed down to each struct and pipe, because the model stores them in flat
        // maps and not under their network.
        std::wstring network = WAttr(node, "name");
        forEach(node, "Structs", [&](const xmlNode* structs) {
            forEach(structs, "Struct", [&](const xmlNode* s) { readStruct(s, network); });
        });
        forEach(node, "Pipes", [&](const xmlNode* pipes) {
            forEach(pipes, "Pipe", [&](const xmlNode* p) { readPipe(p, network); });
        });
    }

    void readStruct(const xmlNode* node, const std::wstring& network) {
        QV::Struct s;
        s.name = WAttr(node, "name");
        // The map spans all networks in the file, so the first struct of a name is kept whichever
        // network it belongs to.
        if (s.name.empty() || m_out.structs.count(s.name))
            return;
        s.desc = WAttr(node, "desc");
        s.network = network;
        s.state = ReadState(node);
        s.center = point(child(node, "Center"));
        // Zero is a possible elevation or rotation, so a separate flag records whether a readable
        // value was given.
        if (auto v = NumberAttr(node, "elevRim")) {
            s.hasElevRim = true;
            s.elevRim = *v;
        }
        if (auto v = NumberAttr(node, "elevSump")) {
            s.hasElevSump = true;
            s.elevSump = *v;
        }
        if (auto v = NumberAttr(node, "rotation")) {
            s.hasRotation = true;
            s.rotation = *v;
        }
        for (const xmlNode* c = node->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            // Inverts are collected wherever they stand among the children, before or after the
            // shape.
            if (Is(c, "Invert")) {
                QV::Invert inv;
                inv.refPipe = WAttr(c, "refPipe");
                inv.flowDir = WAttr(c, "flowDir");
                if (auto e = NumberAttr(c, "elev")) {
                    inv.hasElev = true;
                    inv.elev = *e;
                }
                s.inverts.push_back(std::move(inv));
                continue;
            }
            QV::Struct::Shape shape = QV::Struct::NoShape;
            if (Is(c, "CircStruct"))
                shape = QV::Struct::Circular;
            else if (Is(c, "RectStruct"))
                shape = QV::Struct::Rectangular;
            else if (Is(c, "InletStruct"))
                shape = QV::Struct::Inlet;
            else if (Is(c, "OutletStruct"))
                shape = QV::Struct::Outlet;
            else if (Is(c, "Connection"))
                shape = QV::Struct::Connection;
            // The first shape element decides the shape and its sizes; later ones are ignored. The
            // loop still goes on, because more inverts may follow.
            if (shape == QV::Struct::NoShape || s.shape != QV::Struct::NoShape)
                continue;
            s.shape = shape;
            // Sizes are stored without sign, so -300 is read as 300. Zero means that the size is
            // missing, unreadable or really zero.
            s.diameter = std::fabs(NumberAttrOr(c, "diameter", 0.0));
            s.length = std::fabs(NumberAttrOr(c, "length", 0.0));
            s.width = std::fabs(NumberAttrOr(c, "width", 0.0));
            // A rotation on the shape element replaces one given on the struct itself, which was
            // read before this loop.
            if (auto v = NumberAttr(c, "rotation")) {
                s.hasRotation = true;
                s.rotation = *v;
            }
        }
        m_out.structs.emplace(s.name, std::move(s));
    }

    void readPipe(const xmlNode* node, const std::wstring& network) {
        QV::Pipe p;
        p.name = WAttr(node, "name");
        if (p.name.empty() || m_out.pipes.count(p.name))
            return;
        p.desc = WAttr(node, "desc");
        p.network = network;
        p.state = ReadState(node);
        p.refStart = WAttr(node, "refStart");
        p.refEnd = WAttr(node, "refEnd");
        p.center = point(child(node, "Center"));
        for (const xmlNode* c = node->children; c; c = c->next) {
            QV::Pipe::Shape shape = QV::Pipe::NoShape;
            if (Is(c, "CircPipe"))
                shape = QV::Pipe::Circular;
            else if (Is(c, "ElliPipe"))
                shape = QV::Pipe::Elliptical;
            else if (Is(c, "EggPipe"))
                shape = QV::Pipe::Egg;
            else if (Is(c, "RectPipe"))
                shape = QV::Pipe::Rectangular;
            else if (Is(c, "Channel"))
                shape = QV::Pipe::Channel;
            // Other children, such as Center, are passed over until a shape is found.
            if (shape == QV::Pipe::NoShape)
                continue;
            p.shape = shape;
            // The sizes are read alike for every shape, so those an element does not carry are 0.
            // A circular pipe with only a diameter has height, span and both widths 0.
            p.diameter = std::fabs(NumberAttrOr(c, "diameter", 0.0));
            p.height = std::fabs(NumberAttrOr(c, "height", 0.0));
            p.span = std::fabs(NumberAttrOr(c, "span", 0.0));
            p.width = std::fabs(NumberAttrOr(c, "width", 0.0));
            p.widthTop = std::fabs(NumberAttrOr(c, "widthTop", 0.0));
            p.widthBottom = std::fabs(NumberAttrOr(c, "widthBottom", 0.0));
            // The first shape ends the search, as nothing else is wanted from the children.
            break;
        }
        m_out.pipes.emplace(p.name, std::move(p));
    }

    // Owned by the caller and filled in place.
    QV::LandXML& m_out;
    // Keyed by the UTF-8 name as it stands in the file. The first pass of read fills it, and after
    // that it is only looked up.
    std::unordered_map<std::string, QV::Point> m_cgPoints;
};

// ------------------------------------------------------------------------------------------
// Reading the file

// Parser state the SAX hook reaches through the context.
struct ParseGuard {
    // Kept apart from the parser's own error state, so that a refused declaration can be reported
    // as such and not as malformed XML.
    bool entityDeclared = false;
};

// Takes the place of libxml2's own handler, so the declaration is not entered in the document. The
// flag is set before the parser is stopped, and loadLandXMLFile reads it once the parse has
// returned.
void RefuseEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<ParseGuard*>(ctxt->_private)->entityDeclared = true;
    xmlStopParser(ctxt);
}

// No network, no entity substitution, no DTD loading, no size limits lifted; errors are
// collected from the context instead of printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Must be called while the context is alive, since the error belongs to it.
std::wstring ErrorText(xmlParserCtxtPtr ctxt) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    if (!e || !e->message)
        return L"not well-formed XML";
    std::string message = e->message;
    // libxml2 ends its messages with a newline, which would break the sentence the text is placed
    // in.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return L"line " + std::to_wstring(e->line) + L": " + fdo::FromUtf8(message.c_str());
}

// libxml2 sets up its global tables once, before threads read files side by side.
void InitLibxml() {
    // A later caller waits here until a running first call has finished, so nobody parses with
    // half-built tables.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// With these three deleters unique_ptr releases the libxml2 objects on each way out, including the
// early returns.
struct DocDeleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
// Freeing a parser context does not free the document it built, so the document has an owner of
// its own.
struct CtxtDeleter {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
struct ReaderDeleter {
    void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};

} // namespace

LandXMLParser::LandXMLParser() = default;
LandXMLParser::~LandXMLParser() = default;

// Decides by the local name of the first element and reads nothing after it. True is therefore no
// promise that loadLandXMLFile will succeed: a file broken further down passes here.
bool LandXMLParser::isLandXMLFileValid(const std::wstring& path) {
    InitLibxml();
    std::string narrow = fdo::ToUtf8(path.c_str());
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForFile(narrow.c_str(), nullptr, kParseOptions));
    if (!reader)
        return false;
    while (true) {
        int r = xmlTextReaderRead(reader.get());
        // The reader returns 0 at the end and -1 on an error. Either one before the first element
        // means there is no usable root.
        if (r != 1)
            return false;
        if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT) {
            const xmlChar* name = xmlTextReaderConstLocalName(reader.get());
            return name && std::strcmp(reinterpret_cast<const char*>(name), "LandXML") == 0;
        }
        // A declared entity ends the check: such files are refused when loaded.
        if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_DOCUMENT_TYPE) {
            // The reader hands out the document type as an xmlDtd node, whose table of entities
            // exists once one has been declared. The node type is tested before the cast.
            xmlNodePtr node = xmlTextReaderCurrentNode(reader.get());
            if (node && node->type == XML_DTD_NODE && reinterpret_cast<xmlDtdPtr>(node)->entities)
                return false;
        }
    }
}

bool LandXMLParser::loadLandXMLFile(const std::wstring& path) {
    InitLibxml();
    // Cleared first, so that after a failure the getters do not show the previous file. Pointers
    // and references obtained from them earlier end here.
    m_content.reset();
    m_error.clear();
    // LandXML files carry whole surfaces: the size limit is what the parser takes (its sizes
    // are ints), the nesting limit that of every XML file the program reads.
    orv::XmlGuardLimits limits;
    limits.maxBytes = static_cast<std::uint64_t>(INT32_MAX);
    std::string data;
    std::string refusal;
    // The refusal comes back as UTF-8 text and becomes the error as it is.
    if (!orv::XmlGuard::ReadFile(fdo::ToUtf8(path.c_str()), data, refusal, limits)) {
        m_error = fdo::FromUtf8(refusal.c_str());
        return false;
    }
    std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) {
        m_error = L"Out of memory reading '" + path + L"'.";
        return false;
    }
    // Lives on the stack, so the context may refer to it only during this call. Both it and the
    // hook must be in place before parsing starts, since the hook finds the guard only through
    // _private.
    ParseGuard guard;
    ctxt->_private = &guard;
    ctxt->sax->entityDecl = RefuseEntityDecl;
    // The cast to int stays in range because of the limit set on maxBytes above; the two belong
    // together.
    std::unique_ptr<xmlDoc, DocDeleter> doc(xmlCtxtReadMemory(
        ctxt.get(), data.data(), static_cast<int>(data.size()), nullptr, nullptr, kParseOptions));
    // Tested before well-formedness: a stopped parse fails that test too, and the message would
    // then give the wrong reason.
    if (guard.entityDeclared) {
        m_error = L"'" + path +
                  L"' declares XML entities; LandXML files use none, and the file is refused.";
        return false;
    }
    if (!doc || !ctxt->wellFormed) {
        m_error = L"'" + path + L"' is not well-formed XML (" + ErrorText(ctxt.get()) + L").";
        return false;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // The comparison is exact, so a root spelled <landxml> is turned away.
    if (!root || !Is(root, "LandXML")) {
        m_error = L"'" + path + L"' is not a LandXML file: its root element is not <LandXML>.";
        return false;
    }
    auto content = std::make_unique<QV::LandXML>();
    // Reader copies the texts and numbers it takes, so the model does not depend on the tree,
    // which is freed on return.
    Reader(*content).read(root);
    // Until this line m_content is empty, so an exception while reading leaves the parser as after
    // a failed load.
    m_content = std::move(content);
    return true;
}

// Null before a successful load and after a failed one. The parser keeps ownership, and the
// pointer lasts until the next load or the parser's end.
const QV::LandXML* LandXMLParser::getLandXMLContent() const {
    return m_content.get();
}

// Without content the answer is metres, and millimetres for diameters below: the same pair that a
// bare Metric element gives.
int LandXMLParser::getSourceUnits() const {
    return m_content ? m_content->linearUnit : LandXMLUnit::Meters;
}

int LandXMLParser::getSourceDiameterUnits() const {
    return m_content ? m_content->diameterUnit : LandXMLUnit::Millimeters;
}

std::shared_ptr<SRSCoordSys> LandXMLParser::getCoordinateSystem() const {
    if (!m_content || !m_content->hasCoordinateSystem)
        return nullptr;
    const auto& cs = m_content->coordinateSystem;
    auto get = [&](const wchar_t* key) {
        auto it = cs.find(key);
        return it == cs.end() ? std::wstring() : it->second;
    };
    // In order of preference: the full definition, the EPSG code, then the names. The first one
    // from which a coordinate system can be made is returned.
    std::vector<std::wstring> candidates;
    candidates.push_back(get(L"ogcWktCode"));
    std::wstring epsg = get(L"epsgCode");
    // A bare code gets the authority in front, so "25832" becomes "EPSG:25832". A code that
    // already has a colon is passed on unchanged.
    if (!epsg.empty())
        candidates.push_back(epsg.find(L':') == std::wstring::npos ? L"EPSG:" + epsg : epsg);
    candidates.push_back(get(L"horizontalCoordinateSystemName"));
    candidates.push_back(get(L"name"));
    for (const auto& text : candidates) {
        if (text.empty())
            continue;
        // A text that yields nothing is no error; the next candidate is tried.
        if (auto made = Database::MakeCoordinateSystem(text))
            return made;
    }
    // Reached when no candidate could be used. Callers get the same null as for a file without a
    // CoordinateSystem element.
    return nullptr;
}

namespace {
// The static map lives to the end of the program, so the getters can return a reference even
// without content.
template <class Map> const Map& Empty() {
    static const Map empty;
    return empty;
}

// The names come out sorted, in the order of the map's keys, not in file order.
template <class Map> std::vector<std::wstring> Names(const Map& map, unsigned filter) {
    std::vector<std::wstring> names;
    for (const auto& entry : map) {
        if (LandXMLParser::StatePasses(entry.second.state, filter))
            names.push_back(entry.first);
    }
    return names;
}
} // namespace

// Both arms of the conditional must be of the same map type. Otherwise the expression would make a
// temporary, and the getter would return a reference to it.
#define SVDATA_LANDXML_MAP(getter, field, type)                                                    \
    const std::map<std::wstring, QV::type>& LandXMLParser::getter() const {                        \
        return m_content ? m_content->field : Empty<std::map<std::wstring, QV::type>>();           \
    }
// The references returned by these getters last until the next load, except those to the shared
// empty map.
SVDATA_LANDXML_MAP(getSurfaceMap, surfaces, Surface)
SVDATA_LANDXML_MAP(getRoadwayMap, roadways, Roadway)
SVDATA_LANDXML_MAP(getAlignmentMap, alignments, Alignment)
SVDATA_LANDXML_MAP(getParcelMap, parcels, Parcel)
SVDATA_LANDXML_MAP(getPipeMap, pipes, Pipe)
SVDATA_LANDXML_MAP(getStructMap, structs, Struct)
#undef SVDATA_LANDXML_MAP

std::vector<std::wstring> LandXMLParser::getTerrainSurfaceNames(unsigned stateFilter) const {
    return Names(getSurfaceMap(), stateFilter);
}
std::vector<std::wstring> LandXMLParser::getRoadwayNames(unsigned stateFilter) const {
    return Names(getRoadwayMap(), stateFilter);
}
std::vector<std::wstring> LandXMLParser::getParcelNames(unsigned stateFilter) const {
    // Lists the top-level parcels only; nested ones are reached through their parent's parcels.
    return Names(getParcelMap(), stateFilter);
}
std::vector<std::wstring> LandXMLParser::getPipeNames(unsigned stateFilter) const {
    return Names(getPipeMap(), stateFilter);
}
std::vector<std::wstring> LandXMLParser::getStructNames(unsigned stateFilter) const {
    return Names(getStructMap(), stateFilter);
}

// The filter is a set of bits, one for each state. Existing|Proposed lets existing and proposed
// objects through and holds back abandoned and destroyed ones; 0 lets nothing through.
bool LandXMLParser::StatePasses(QV::State state, unsigned stateFilter) {
    switch (state) {
    case QV::State::Proposed:
        return (stateFilter & Filter::Proposed) != 0;
    case QV::State::Abandoned:
        return (stateFilter & Filter::Abandoned) != 0;
    case QV::State::Destroyed:
        return (stateFilter & Filter::Destroyed) != 0;
    case QV::State::Existing:
    // An object without a state counts as existing, so files that do not use the attribute are not
    // filtered away when existing objects are asked for.
    case QV::State::None:
        break;
    }
    return (stateFilter & Filter::Existing) != 0;
}

} // namespace orv
