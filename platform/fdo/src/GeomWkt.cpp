// FDO well-known text: "POINT XYZ (1 2 3)", "CURVESTRING (0 0 (CIRCULARARCSEGMENT
// (1 1, 2 0), LINESTRINGSEGMENT (3 0)))" and the other types.
#include "Fdo/FdoException.h"
#include "GeomModel.h"
#include "NumberText.h"

#include <cwctype>

namespace fdo_internal {

namespace {

// Parses geometry text into a Geom tree and prints a Geom tree as text. The parser is a recursive
// descent over one index: Geometry reads the type word and the optional dimensionality, then hands
// over to the body method for that type, and Parts repeats this for multi geometries. On the way
// out, Write picks the type word and Body or CurveBody prints the positions. Both directions rely
// on one dimensionality covering untagged parts, while parts that differ carry their own type
// word. Syntax errors end in an FdoException raised here.
[[noreturn]] void Bad(const std::wstring& what) {
    std::wstring msg = L"Invalid geometry text: " + what;
    throw FdoException::Create(msg.c_str());
}

bool IsWordChar(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Keeps a reference to the text, which must outlive the parser. Methods leave `i` behind what they
// consumed, and the token reads skip leading white space themselves.
struct WktParser {
    const std::wstring& s;
    size_t i = 0;

    void Skip() {
        while (i < s.size() && std::iswspace(static_cast<wint_t>(s[i])))
            ++i;
    }
    bool Peek(wchar_t c) {
        Skip();
        return i < s.size() && s[i] == c;
    }
    void Expect(wchar_t c) {
        if (!Peek(c))
            Bad(std::wstring(L"expected '") + c + L"'");
        ++i;
    }
    // Consumes the character only on a match, so callers can use it to test for an optional token
    // or for another list item.
    bool Accept(wchar_t c) {
        if (!Peek(c))
            return false;
        ++i;
        return true;
    }
    /// Upper-case word at the current position, or empty (position kept).
    std::wstring PeekWord() {
        Skip();
        size_t j = i;
        std::wstring w;
        // Only ASCII letters are taken, one output character for each input character, so Word and
        // the keyword checks can advance by the length of the word.
        while (j < s.size() && IsWordChar(s[j]))
            w += static_cast<wchar_t>(std::towupper(static_cast<wint_t>(s[j++])));
        return w;
    }
    std::wstring Word() {
        std::wstring w = PeekWord();
        i += w.size();
        return w;
    }
    double Number() {
        Skip();
        std::string t;
        // FDO's text allows space between a sign and its digits: "- 0.5".
        if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) {
            t += static_cast<char>(s[i++]);
            Skip();
        }
        // Gathers the whole token, including exponents such as 1e-5, and leaves it to TextToDouble
        // to judge it. The limit of 128 keeps the narrowing cast to ASCII. White space, a comma or
        // a parenthesis ends the number.
        while (i < s.size() && s[i] < 128 &&
               (std::iswalnum(static_cast<wint_t>(s[i])) || s[i] == L'.' || s[i] == L'+' ||
                s[i] == L'-'))
            t += static_cast<char>(s[i++]);
        double v;
        if (!TextToDouble(t, v))
            Bad(L"expected a number");
        return v;
    }
    // Takes exactly as many numbers as the dimensionality asks for. "POINT (1 2 3)" has no
    // dimensionality word, so two are read and the 3 fails where the closing parenthesis is
    // expected.
    void Position(int dim, std::vector<double>& out) {
        int st = Stride(dim);
        for (int k = 0; k < st; ++k)
            out.push_back(Number());
    }
    /// "(p, p, ...)"; `allowEmpty` accepts "()".
    void PositionList(int dim, std::vector<double>& out, bool allowEmpty) {
        Expect(L'(');
        if (allowEmpty && Accept(L')'))
            return;
        do
            Position(dim, out);
        while (Accept(L','));
        Expect(L')');
    }
    int Dimensionality() {
        std::wstring w = PeekWord();
        int dim = -1;
        if (w == L"XY")
            dim = 0;
        else if (w == L"XYZ" || w == L"Z")
            dim = 1;
        else if (w == L"XYM" || w == L"M")
            dim = 2;
        else if (w == L"XYZM" || w == L"ZM")
            dim = 3;
        // Another word, such as EMPTY, is left in place for the caller, and the geometry counts as
        // XY.
        if (dim < 0)
            return 0;
        i += w.size();
        return dim;
    }
    bool Empty() {
        if (PeekWord() == L"EMPTY") {
            i += 5;
            return true;
        }
        return false;
    }
    /// "start (segment, ...)" of a curve string or curve ring, without the
    /// enclosing parentheses.
    void CurveBody(int dim, std::vector<double>& start, std::vector<Segment>& segs) {
        // "0 0 (CIRCULARARCSEGMENT (1 1, 2 0))" gives the start {0, 0} and one arc holding {1, 1,
        // 2, 0}. The start is not repeated in the segment, just as the WKB reader stores it.
        Position(dim, start);
        Expect(L'(');
        // A curve with only a start position is written with "()" and has no segments.
        if (Accept(L')'))
            return;
        do {
            std::wstring w = Word();
            Segment seg;
            if (w == L"CIRCULARARCSEGMENT" || w == L"ARC") {
                seg.type = kArcSegment;
                // An arc is exactly two positions, mid and end; the writer and the WKB code count
                // on that.
                Expect(L'(');
                Position(dim, seg.pts);
                Expect(L',');
                Position(dim, seg.pts);
                Expect(L')');
            } else if (w == L"LINESTRINGSEGMENT") {
                seg.type = kLineSegment;
                PositionList(dim, seg.pts, true);
            } else {
                Bad(L"unknown curve segment");
            }
            segs.push_back(std::move(seg));
        } while (Accept(L','));
        Expect(L')');
    }
    // Sets type and dimensionality itself, so it can fill either the geometry being parsed or a
    // fresh part of a multi geometry.
    void CurvePolygonBody(int dim, Geom& g) {
        g.type = kCurvePolygon;
        g.dim = dim;
        Expect(L'(');
        if (Accept(L')'))
            return;
        do {
            Ring r;
            // Two levels of parentheses: this one encloses the ring, the one inside CurveBody
            // encloses its segments.
            Expect(L'(');
            CurveBody(dim, r.pts, r.segs);
            Expect(L')');
            g.rings.push_back(std::move(r));
        } while (Accept(L','));
        Expect(L')');
    }
    void PolygonBody(int dim, Geom& g) {
        g.type = kPolygon;
        g.dim = dim;
        Expect(L'(');
        if (Accept(L')'))
            return;
        do {
            Ring r;
            // An empty ring "()" is kept as a ring without positions.
            PositionList(dim, r.pts, true);
            g.rings.push_back(std::move(r));
        } while (Accept(L','));
        Expect(L')');
    }
    /// Parts of a multi geometry: "(" part {"," part} ")" or EMPTY.
    template <class F> void Parts(Geom& g, F part) {
        // "EMPTY" and "()" both leave the geometry without parts.
        if (Empty())
            return;
        Expect(L'(');
        if (Accept(L')'))
            return;
        // `g.type` must be set before this call, as it decides which part types are accepted.
        int want = PartType(g.type);
        do {
            // A part may also come tagged ("POINT XYZ (...)"), as written when
            // the parts' dimensionalities differ.
            std::wstring w = PeekWord();
            if (w == L"POINT" || w == L"LINESTRING" || w == L"POLYGON" || w == L"CURVESTRING" ||
                w == L"CURVEPOLYGON") {
                // PeekWord did not consume the tag, so Geometry reads it again. The listed types
                // have no parts of their own, so passing the deepest allowed level is enough and
                // goes no further.
                Geom p = Geometry(kMaxGeometryNesting);
                if (want != 0 && p.type != want)
                    Bad(L"part of the wrong type");
                g.parts.push_back(std::move(p));
            } else {
                // `part` reads an untagged part with the container's dimensionality, or for a
                // collection any whole geometry.
                g.parts.push_back(part());
            }
        } while (Accept(L','));
        Expect(L')');
    }

    Geom Geometry(int depth) {
        // Only collections pass a greater depth on, so this is what stops endlessly nested ones.
        if (depth > kMaxGeometryNesting)
            Bad(L"nested too deeply");
        std::wstring tag = Word();
        int dim = Dimensionality();
        Geom g;
        g.dim = dim;
        if (tag == L"POINT") {
            g.type = kPoint;
            Expect(L'(');
            Position(dim, g.pts);
            Expect(L')');
        } else if (tag == L"LINESTRING") {
            g.type = kLineString;
            if (!Empty())
                PositionList(dim, g.pts, true);
        } else if (tag == L"POLYGON") {
            if (Empty())
                g.type = kPolygon;
            else
                PolygonBody(dim, g);
        } else if (tag == L"CURVESTRING") {
            g.type = kCurveString;
            Expect(L'(');
            CurveBody(dim, g.pts, g.segs);
            Expect(L')');
        } else if (tag == L"CURVEPOLYGON") {
            if (Empty())
                g.type = kCurvePolygon;
            else
                CurvePolygonBody(dim, g);
        } else if (tag == L"MULTIPOINT") {
            g.type = kMultiPoint;
            Parts(g, [&] {
                Geom p;
                p.type = kPoint;
                p.dim = dim;
                // Both "MULTIPOINT (1 2, 3 4)" and "MULTIPOINT ((1 2), (3 4))" are accepted; the
                // closing parenthesis is required only if there was an opening one.
                bool paren = Accept(L'(');
                Position(dim, p.pts);
                if (paren)
                    Expect(L')');
                return p;
            });
        } else if (tag == L"MULTILINESTRING") {
            g.type = kMultiLineString;
            Parts(g, [&] {
                Geom p;
                p.type = kLineString;
                p.dim = dim;
                PositionList(dim, p.pts, true);
                return p;
            });
        } else if (tag == L"MULTIPOLYGON") {
            g.type = kMultiPolygon;
            Parts(g, [&] {
                Geom p;
                PolygonBody(dim, p);
                return p;
            });
        } else if (tag == L"MULTICURVESTRING") {
            g.type = kMultiCurveString;
            Parts(g, [&] {
                Geom p;
                p.type = kCurveString;
                p.dim = dim;
                Expect(L'(');
                CurveBody(dim, p.pts, p.segs);
                Expect(L')');
                return p;
            });
        } else if (tag == L"MULTICURVEPOLYGON") {
            g.type = kMultiCurvePolygon;
            Parts(g, [&] {
                Geom p;
                CurvePolygonBody(dim, p);
                return p;
            });
        } else if (tag == L"GEOMETRYCOLLECTION" || tag == L"MULTIGEOMETRY") {
            g.type = kMultiGeometry;
            // Members of a collection carry their own type word and dimensionality; the
            // collection's own is not handed down.
            Parts(g, [&] { return Geometry(depth + 1); });
        } else {
            Bad(L"unknown geometry type");
        }
        return g;
    }
};

// ---------------------------------------------------------------------------

void Num(std::wstring& out, double v) {
    out += AsciiToWide(DoubleToFdoText(v));
}

void Pos(std::wstring& out, const double* p, int stride) {
    for (int k = 0; k < stride; ++k) {
        if (k)
            out += L' ';
        Num(out, p[k]);
    }
}

void PosList(std::wstring& out, const std::vector<double>& pts, int stride) {
    out += L'(';
    size_t st = static_cast<size_t>(stride);
    // Stops before an incomplete position at the end. An empty list comes out as "()", which
    // PositionList can read back.
    for (size_t i = 0; i + st <= pts.size(); i += st) {
        if (i)
            out += L", ";
        Pos(out, pts.data() + i, stride);
    }
    out += L')';
}

void CurveBody(std::wstring& out, const std::vector<double>& start,
               const std::vector<Segment>& segs, int stride) {
    out += L'(';
    // Needs a whole position in `start`, and below two whole positions in each arc, since the
    // pointers carry no length.
    Pos(out, start.data(), stride);
    out += L" (";
    for (size_t k = 0; k < segs.size(); ++k) {
        if (k)
            out += L", ";
        if (segs[k].type == kArcSegment) {
            out += L"CIRCULARARCSEGMENT (";
            Pos(out, segs[k].pts.data(), stride);
            out += L", ";
            Pos(out, segs[k].pts.data() + stride, stride);
            out += L')';
        } else {
            out += L"LINESTRINGSEGMENT ";
            PosList(out, segs[k].pts, stride);
        }
    }
    out += L"))";
}

// The leading space is part of the tag. XY gets none, because the parser takes a missing word as
// XY.
const wchar_t* DimTag(int dim) {
    switch (dim) {
    case 1:
        return L" XYZ";
    case 2:
        return L" XYM";
    case 3:
        return L" XYZM";
    default:
        return L"";
    }
}

// The body of a geometry written with its parts' shared dimensionality.
void Body(std::wstring& out, const Geom& g, int stride) {
    switch (g.type) {
    case kPoint:
        PosList(out, g.pts, stride);
        break;
    case kLineString:
        PosList(out, g.pts, stride);
        break;
    case kPolygon:
        out += L'(';
        for (size_t k = 0; k < g.rings.size(); ++k) {
            if (k)
                out += L", ";
            PosList(out, g.rings[k].pts, stride);
        }
        out += L')';
        break;
    case kCurveString:
        CurveBody(out, g.pts, g.segs, stride);
        break;
    case kCurvePolygon:
        out += L'(';
        for (size_t k = 0; k < g.rings.size(); ++k) {
            if (k)
                out += L", ";
            CurveBody(out, g.rings[k].pts, g.rings[k].segs, stride);
        }
        out += L')';
        break;
    // Multi geometries print nothing here; Write handles them itself and calls Body only for
    // single geometries.
    default:
        break;
    }
}

void Write(std::wstring& out, const Geom& g) {
    // Indexed by the geometry type code, so the order must follow those codes, with blanks for the
    // ones without a name. `g.type` must lie within the table.
    static const wchar_t* const names[] = {L"",
                                           L"POINT",
                                           L"LINESTRING",
                                           L"POLYGON",
                                           L"MULTIPOINT",
                                           L"MULTILINESTRING",
                                           L"MULTIPOLYGON",
                                           L"GEOMETRYCOLLECTION",
                                           L"",
                                           L"",
                                           L"CURVESTRING",
                                           L"CURVEPOLYGON",
                                           L"MULTICURVESTRING",
                                           L"MULTICURVEPOLYGON"};
    out += names[g.type];
    if (!IsMulti(g.type)) {
        out += DimTag(g.dim);
        out += L' ';
        Body(out, g, Stride(g.dim));
        return;
    }
    // Without parts there is no dimensionality to take, so only the type word and EMPTY are
    // written.
    if (g.parts.empty()) {
        out += L" EMPTY";
        return;
    }
    // Each member is written as a complete geometry, so the collection needs no dimensionality
    // word, and nested collections work by recursion.
    if (g.type == kMultiGeometry) {
        out += L" (";
        for (size_t k = 0; k < g.parts.size(); ++k) {
            if (k)
                out += L", ";
            Write(out, g.parts[k]);
        }
        out += L')';
        return;
    }
    // One dimensionality for all parts; parts that differ are written tagged.
    int dim = g.parts.front().dim;
    for (const Geom& p : g.parts)
        if (p.dim != dim) {
            // One differing part is enough to tag them all: an XY and an XYZ point become
            // "MULTIPOINT (POINT (1 2), POINT XYZ (3 4 5))", which Parts reads back through its
            // tagged branch.
            out += L" (";
            for (size_t k = 0; k < g.parts.size(); ++k) {
                if (k)
                    out += L", ";
                Write(out, g.parts[k]);
            }
            out += L')';
            return;
        }
    out += DimTag(dim);
    out += L" (";
    for (size_t k = 0; k < g.parts.size(); ++k) {
        if (k)
            out += L", ";
        // Points are written without parentheses of their own: "MULTIPOINT XYZ (1 2 3, 4 5 6)".
        if (g.type == kMultiPoint)
            Pos(out, g.parts[k].pts.data(), Stride(dim));
        else
            Body(out, g.parts[k], Stride(dim));
    }
    out += L')';
}

} // namespace

Geom ParseWkt(const std::wstring& text) {
    WktParser p{text};
    Geom g = p.Geometry(0);
    // Trailing white space is allowed, but anything else after the geometry is an error, as in
    // "POINT (1 2) x".
    p.Skip();
    if (p.i != text.size())
        Bad(L"unexpected text after the geometry");
    return g;
}

std::wstring WriteWkt(const Geom& g) {
    std::wstring out;
    Write(out, g);
    return out;
}

} // namespace fdo_internal
