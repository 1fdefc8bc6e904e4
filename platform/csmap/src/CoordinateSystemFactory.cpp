/*
 * Makes coordinate systems from dictionary codes or WKT, and lists and translates the codes.
 * CreateFromCode asks the dictionary first and PROJ's database second, while Create parses the
 * text; both end in MakeFromPj, or in MakeEngineering for arbitrary X-Y systems, which fill the
 * data block. The conversions and listings build on these two or on the same lookups. Shared
 * between calls are the dictionary singleton and a mutex-guarded store of earlier EPSG
 * identifications; PROJ calls run in the calling thread's context. Input that cannot be read
 * raises csmap::Exception, whereas ConvertCode answers with an empty string.
 */
#include "csmap/CoordinateSystemFactory.h"

#include <cwctype>
#include <map>
#include <mutex>
#include <string>

#include "CoordinateSystemData.h"
#include "Dictionary.h"
#include "Proj.h"
#include "csmap/Exception.h"

namespace csmap {

using detail::Dictionary;
using detail::DictionaryEntry;
using detail::FromUtf8;
using detail::PjPtr;
using detail::ToUtf8;

namespace {

// These names serve both as categories stored in a system and as keys that
// EnumerateCoordinateSystems recognises, so both uses must share the constants.
const wchar_t kEpsgGeographic[] = L"EPSG geographic";
const wchar_t kEpsgProjected[] = L"EPSG projected";

// Gives the first identifier as "AUTH:CODE", with only the authority put in upper case, or an
// empty string when the object carries none, as is common for systems read from WKT.
std::wstring AuthCodeOf(const PJ* pj) {
    const char* auth = proj_get_id_auth_name(pj, 0);
    const char* code = proj_get_id_code(pj, 0);
    if (!auth || !code)
        return std::wstring();
    return detail::AsciiUpper(FromUtf8(auth)) + L":" + FromUtf8(code);
}

std::string ExportWkt(PJ_CONTEXT* ctx, const PJ* pj, PJ_WKT_TYPE type) {
    // PROJ owns the returned text and may overwrite it at the next export of the same object,
    // hence the copy. An empty result means the system cannot be expressed in that WKT type.
    const char* text = proj_as_wkt(ctx, pj, type, nullptr);
    return text ? std::string(text) : std::string();
}

// "EPSG:nnnn" of the best match with a confidence of 90 or more; empty otherwise.
std::wstring IdentifyEpsg(PJ_CONTEXT* ctx, const PJ* crs) {
    int* confidence = nullptr;
    PJ_OBJ_LIST* list = proj_identify(ctx, crs, "EPSG", nullptr, &confidence);
    std::wstring result;
    if (list) {
        int n = proj_list_get_count(list);
        for (int i = 0; i < n && result.empty(); ++i) {
            // PROJ lists candidates by falling confidence, and confidence[i] belongs to list item
            // i. With 100, 90 and 70 the first is taken if it has an identifier, else the second;
            // the third is never considered.
            if (confidence[i] < 90)
                continue;
            PjPtr match(proj_list_get(ctx, list, i));
            if (match)
                result = AuthCodeOf(match.get());
        }
        proj_list_destroy(list);
    }
    proj_int_list_destroy(confidence);
    return result;
}

// Identifying a system searches PROJ's database (a second or more for a projected system it
// does not know), and a model's system is read from the same text again and again (creating the
// model, opening it, each import): the answers are kept by definition. The database does not
// change while the program runs.
class Identifications {
public:
    // The return value says whether an answer is stored, since the answer itself may be an empty
    // code: "no EPSG match" is remembered like any other, and it is the costly case.
    bool Find(const std::string& definition, std::wstring& code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_codes.find(definition);
        if (found == m_codes.end())
            return false;
        code = found->second;
        return true;
    }
    void Keep(const std::string& definition, const std::wstring& code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_codes.size() >= kMaxKept)
            m_codes.clear();
        m_codes[definition] = code;
    }

private:
    static constexpr std::size_t kMaxKept = 256;
    std::mutex m_mutex;
    std::map<std::string, std::wstring> m_codes;
};

Identifications& KnownIdentifications() {
    // Never destroyed: systems may still be read while the program ends.
    static Identifications* identifications = new Identifications;
    return *identifications;
}

std::wstring IdentifyEpsgOnce(PJ_CONTEXT* ctx, const PJ* crs) {
    const std::string definition = ExportWkt(ctx, crs, PJ_WKT2_2019);
    std::wstring code;
    // Without text there is no key, and systems that fail to export would all share the empty one,
    // so the search runs uncached.
    if (definition.empty())
        return IdentifyEpsg(ctx, crs);
    if (KnownIdentifications().Find(definition, code))
        return code;
    // The search runs outside the lock, so other threads are not held up; two of them may search
    // for the same definition at once and then store the same code.
    code = IdentifyEpsg(ctx, crs);
    KnownIdentifications().Keep(definition, code);
    return code;
}

// Fills the data of an arbitrary X-Y system. The entry may be null when the system is not in the
// dictionary, and the unit may be null when its factor is not in the table; unitName and toMetres
// then describe the unit. The definition stays empty, which works because range and comparison
// handle this kind before they use it.
std::shared_ptr<CoordinateSystem>
MakeEngineering(const std::wstring& code, const std::wstring& description,
                const DictionaryEntry* entry, const UnitInfo* unit, const std::wstring& unitName,
                double toMetres, const std::wstring& wkt) {
    auto d = std::make_unique<CoordinateSystemData>();
    d->kind = SystemKind::Engineering;
    d->code = code;
    d->description = description;
    d->projectionCode = entry ? entry->projectionCode : static_cast<int>(ProjectionNonEarth);
    d->projectionKey = d->projectionCode == ProjectionNonEarth ? L"NERTH" : L"NERTH-SRT";
    if (entry)
        d->categories.push_back(entry->category);
    d->units = unit ? std::wstring(unit->name) : unitName;
    d->unitScale = unit ? unit->toBase : toMetres;
    d->unitCode = unit ? unit->code : static_cast<int>(UnitUnknown);
    // Text passed in wins; otherwise it is generated from the unit. With neither, the WKT stays
    // empty and ToWkt throws.
    d->wkt = wkt.empty() && unit ? detail::EngineeringWkt(code.empty() ? description : code, *unit)
                                 : wkt;
    return std::make_shared<CoordinateSystem>(std::move(d));
}

// Builds an earth system from a PROJ object. `code` is the dictionary code when known;
// `identify` asks PROJ for the EPSG code otherwise.
std::shared_ptr<CoordinateSystem> MakeFromPj(PJ_CONTEXT* ctx, PjPtr pj, std::string definition,
                                             std::wstring code, const DictionaryEntry* alias,
                                             bool identify) {
    // Only the horizontal part of a compound system is kept, as transforms are two-dimensional.
    // The definition that came in describes the compound, so it is replaced by an export of the
    // part; otherwise later PROJ objects would bring the height system back.
    if (proj_get_type(pj.get()) == PJ_TYPE_COMPOUND_CRS) {
        PjPtr horizontal(proj_crs_get_sub_crs(ctx, pj.get(), 0));
        if (!horizontal)
            throw Exception(L"Unsupported coordinate system.", detail::LastError(ctx));
        pj = std::move(horizontal);
        definition = ExportWkt(ctx, pj.get(), PJ_WKT2_2019);
    }
    // From here on crs is the system without its datum shift, used for axes, type, name and
    // identifier, while pj still holds the shift for the WKT export. base owns the unwrapped
    // object and must live as long as crs is used.
    PjPtr base;
    const PJ* crs = pj.get();
    if (proj_get_type(crs) == PJ_TYPE_BOUND_CRS) {
        base.reset(proj_get_source_crs(ctx, crs));
        if (!base)
            throw Exception(L"Unsupported coordinate system.", detail::LastError(ctx));
        crs = base.get();
    }
    PJ_TYPE type = proj_get_type(crs);
    PjPtr cs(proj_crs_get_coordinate_system(ctx, crs));
    const char* unitName = nullptr;
    double factor = 1.0;
    // The unit of the first axis is taken for the whole system. factor is metres per unit for
    // lengths and radians per unit for angles.
    if (!cs || proj_cs_get_axis_count(ctx, cs.get()) < 2 ||
        !proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &factor, &unitName,
                               nullptr, nullptr))
        throw Exception(L"Unsupported coordinate system.",
                        L"The coordinate system has no usable axes.");

    if (type == PJ_TYPE_ENGINEERING_CRS) {
        std::wstring name = FromUtf8(proj_get_name(crs));
        const UnitInfo* unit = Units::ByFactor(factor, true);
        const DictionaryEntry* entry = Dictionary::Instance().Find(name);
        // A name alone does not prove a match: text that carries a dictionary name but is in feet,
        // where the entry is in metres, must not get the entry's code. It is then kept as a system
        // without a code, described by its own name.
        if (entry && (!entry->unit || !unit || entry->unit->code != unit->code))
            entry = nullptr;
        // With a known unit the WKT is left empty here, so MakeEngineering generates it; with an
        // unknown one PROJ's own export is the only source.
        std::wstring wkt =
            unit ? std::wstring() : FromUtf8(ExportWkt(ctx, pj.get(), PJ_WKT1_GDAL).c_str());
        return MakeEngineering(entry ? entry->code : std::wstring(),
                               entry ? entry->description : name, entry, unit, FromUtf8(unitName),
                               factor, wkt);
    }

    auto d = std::make_unique<CoordinateSystemData>();
    if (type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS)
        d->kind = SystemKind::Geographic;
    else if (type == PJ_TYPE_PROJECTED_CRS)
        d->kind = SystemKind::Projected;
    else
        throw Exception(L"Unsupported coordinate system.",
                        L"Only geographic, projected and arbitrary X-Y systems are supported.");

    std::wstring authCode = AuthCodeOf(crs);
    // An EPSG identifier in the text is used as it is and saves the database search. Otherwise the
    // search result takes the place of the identifier, even when it is empty.
    if (identify && authCode.rfind(L"EPSG:", 0) != 0)
        authCode = IdentifyEpsgOnce(ctx, crs);
    // The code is empty only when the system came from WKT. An identified "EPSG:3857" becomes the
    // code of the alias that targets it, if there is one, else it is used itself.
    if (code.empty() && !authCode.empty()) {
        alias = Dictionary::Instance().FindByTarget(authCode);
        code = alias ? alias->code : authCode;
    }
    d->code = code;
    d->description =
        alias && !alias->description.empty() ? alias->description : FromUtf8(proj_get_name(crs));
    d->definition = std::move(definition);

    // The flag keeps length and angle factors apart, because the table stores both as plain
    // numbers.
    const UnitInfo* unit = Units::ByFactor(factor, d->kind != SystemKind::Geographic);
    d->units = unit ? std::wstring(unit->name) : FromUtf8(unitName);
    d->unitCode = unit ? unit->code : static_cast<int>(UnitUnknown);
    if (d->kind == SystemKind::Geographic) {
        d->projectionCode = ProjectionLongLat;
        d->projectionKey = L"LL";
        double semiMajor = 6378137.0;
        PjPtr ellipsoid(proj_get_ellipsoid(ctx, crs));
        if (ellipsoid)
            proj_ellipsoid_get_parameters(ctx, ellipsoid.get(), &semiMajor, nullptr, nullptr,
                                          nullptr);
        // factor is in radians, so multiplying by the equatorial radius gives metres along the
        // equator: for a degree, 0.0174532925 * 6378137 is about 111319.49. If no ellipsoid can be
        // obtained, the preset radius stands in.
        d->unitScale = factor * semiMajor;
    } else {
        d->projectionCode = ProjectionOther;
        d->unitScale = factor;
        // The projection key of a projected system is PROJ's method name, such as "Transverse
        // Mercator". It is copied here, because the text belongs to the conversion object, and
        // stays empty if there is no method to read.
        PjPtr conversion(proj_crs_get_coordoperation(ctx, crs));
        const char* method = nullptr;
        if (conversion &&
            proj_coordoperation_get_method_info(ctx, conversion.get(), &method, nullptr, nullptr))
            d->projectionKey = FromUtf8(method);
    }

    if (alias)
        d->categories.push_back(alias->category);
    // Applies the filters of the EPSG listing in EnumerateCoordinateSystems: two-dimensional
    // geographic or projected, and not deprecated. A system thus claims a category only if that
    // listing would contain its registered counterpart. substr(5) cuts "EPSG:" off, so
    // "EPSG:32632" is looked up as "32632".
    if (authCode.rfind(L"EPSG:", 0) == 0 &&
        (type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_PROJECTED_CRS)) {
        PjPtr registered(proj_create_from_database(ctx, "EPSG", ToUtf8(authCode.substr(5)).c_str(),
                                                   PJ_CATEGORY_CRS, 0, nullptr));
        if (registered && !proj_is_deprecated(registered.get()) &&
            proj_get_type(registered.get()) == type)
            d->categories.push_back(d->kind == SystemKind::Geographic ? kEpsgGeographic
                                                                      : kEpsgProjected);
    }

    // Exports pj rather than crs, so a datum shift stays in the text. Systems that WKT1 cannot
    // express fall back to WKT2.
    std::string wkt = ExportWkt(ctx, pj.get(), PJ_WKT1_GDAL);
    if (wkt.empty())
        wkt = ExportWkt(ctx, pj.get(), PJ_WKT2_2019);
    d->wkt = FromUtf8(wkt.c_str());
    return std::make_shared<CoordinateSystem>(std::move(d));
}

// Splits at the first colon and sets the outputs only on success. "epsg:4326" gives "EPSG" and
// "4326"; "EPSG:", ":4326" and "A:B:C" are refused, the last because a colon is not allowed in the
// code part. Whether the code exists is not checked here.
bool IsAuthCode(const std::wstring& text, std::wstring& auth, std::wstring& code) {
    size_t colon = text.find(L':');
    if (colon == std::wstring::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    for (size_t i = 0; i < colon; ++i) {
        wchar_t c = text[i];
        if (!(c < 128 && (std::iswalnum(c) || c == L'_')))
            return false;
    }
    for (size_t i = colon + 1; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (!(c < 128 && (std::iswalnum(c) || c == L'_' || c == L'-' || c == L'.')))
            return false;
    }
    auth = detail::AsciiUpper(text.substr(0, colon));
    code = text.substr(colon + 1);
    return true;
}

// Null when the authority has no such coordinate system; the category restricts the lookup, so the
// code of an ellipsoid or a unit does not match.
PjPtr FromDatabase(PJ_CONTEXT* ctx, const std::wstring& auth, const std::wstring& code) {
    PjPtr pj(proj_create_from_database(ctx, ToUtf8(auth).c_str(), ToUtf8(code).c_str(),
                                       PJ_CATEGORY_CRS, 0, nullptr));
    return pj;
}

// A cheap test before parsing: the first visible character must be a letter and a bracket must
// follow somewhere. It turns away "EPSG:4326", which has no bracket, and "+proj=utm", which starts
// with a plus sign.
bool LooksLikeWkt(const std::wstring& text) {
    size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos || !std::iswalpha(text[first]))
        return false;
    return text.find_first_of(L"[(") != std::wstring::npos;
}

} // namespace

std::shared_ptr<CoordinateSystem>
CoordinateSystemFactory::CreateFromCode(const std::wstring& code) const {
    PJ_CONTEXT* ctx = detail::ThreadContext();
    const DictionaryEntry* entry = Dictionary::Instance().Find(code);
    // Entries with a unit are arbitrary X-Y systems, complete without PROJ; the others name a
    // target that is looked up in the database.
    if (entry && entry->unit)
        return MakeEngineering(entry->code, entry->description, entry, entry->unit,
                               entry->unit->name, entry->unit->toBase, std::wstring());
    std::wstring auth, id;
    if (!IsAuthCode(entry ? entry->target : code, auth, id))
        throw Exception(L"Unknown coordinate system code.", code);
    PjPtr pj = FromDatabase(ctx, auth, id);
    if (!pj)
        throw Exception(L"Unknown coordinate system code.", code);
    // PROJ's own spelling of the identifier becomes the definition, so that different spellings of
    // a request lead to equal definitions, which IsSame can match as text.
    std::wstring canonical = AuthCodeOf(pj.get());
    if (canonical.empty())
        canonical = auth + L":" + id;
    // Asking by target also finds the alias, so a system made from "AUTH:CODE" reports the same
    // code as one made from its alias.
    if (!entry)
        entry = Dictionary::Instance().FindByTarget(canonical);
    std::string definition = ToUtf8(canonical);
    return MakeFromPj(ctx, std::move(pj), definition, entry ? entry->code : canonical, entry,
                      false);
}

std::shared_ptr<CoordinateSystem> CoordinateSystemFactory::Create(const std::wstring& wkt) const {
    if (!LooksLikeWkt(wkt))
        throw Exception(L"Invalid WKT.", L"The text is not well-known text.");
    PJ_CONTEXT* ctx = detail::ThreadContext();
    // Lenient parsing accepts text that departs from the standard in ways PROJ can cope with.
    // Reported errors therefore do not reject the text by themselves; they only supply the details
    // if no coordinate system results.
    const char* options[] = {"STRICT=NO", nullptr};
    PROJ_STRING_LIST warnings = nullptr;
    PROJ_STRING_LIST errors = nullptr;
    std::string text = ToUtf8(wkt);
    PjPtr pj(proj_create_from_wkt(ctx, text.c_str(), options, &warnings, &errors));
    std::wstring details;
    for (PROJ_STRING_LIST e = errors; e && *e; ++e)
        details += (details.empty() ? L"" : L" ") + FromUtf8(*e);
    proj_string_list_destroy(warnings);
    proj_string_list_destroy(errors);
    // WKT can also describe a datum or an ellipsoid, which parses well but is no coordinate
    // system.
    if (!pj || !proj_is_crs(pj.get()))
        throw Exception(L"Invalid WKT.", details.empty() ? L"Not a coordinate system." : details);
    // Exported before pj is moved into the call below. WKT2 carries the whole definition, so the
    // system can be made again in another thread's context.
    std::string definition = ExportWkt(ctx, pj.get(), PJ_WKT2_2019);
    return MakeFromPj(ctx, std::move(pj), definition, std::wstring(), nullptr, true);
}

// Builds the system in full and discards it, so this costs as much as creating it, possibly
// including an EPSG search. Exceptions other than csmap::Exception pass through to the caller.
bool CoordinateSystemFactory::IsValid(const std::wstring& text) const {
    try {
        CreateFromCode(text);
        return true;
    } catch (const Exception&) {
    }
    try {
        Create(text);
        return true;
    } catch (const Exception&) {
    }
    return false;
}

std::wstring
CoordinateSystemFactory::ConvertCoordinateSystemCodeToWkt(const std::wstring& code) const {
    return CreateFromCode(code)->ToWkt();
}

std::wstring
CoordinateSystemFactory::ConvertWktToCoordinateSystemCode(const std::wstring& wkt) const {
    return Create(wkt)->GetCode();
}

std::wstring CoordinateSystemFactory::ConvertCode(const std::wstring& code, CodeFormat from,
                                                  CodeFormat to) const {
    PJ_CONTEXT* ctx = detail::ThreadContext();
    if (from == CodeFormatEpsg) {
        std::wstring digits = code;
        // "EPSG:4326", "epsg:4326" and "4326" are all accepted. At most nine digits may remain,
        // which keeps the number within a 32-bit integer.
        if (detail::AsciiUpper(digits.substr(0, 5)) == L"EPSG:")
            digits = digits.substr(5);
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of(L"0123456789") != std::wstring::npos)
            return std::wstring();
        std::wstring epsg = L"EPSG:" + digits;
        // EPSG results are bare digits without the prefix, while the dictionary format below gives
        // "EPSG:4326" when no alias exists.
        if (to == CodeFormatEpsg)
            return FromDatabase(ctx, L"EPSG", digits) ? digits : std::wstring();
        if (const DictionaryEntry* entry = Dictionary::Instance().FindByTarget(epsg))
            return entry->code;
        PjPtr pj = FromDatabase(ctx, L"EPSG", digits);
        return pj ? epsg : std::wstring();
    }
    // From a dictionary code.
    const DictionaryEntry* entry = Dictionary::Instance().Find(code);
    if (to == CodeFormatDictionary) {
        // A known entry answers in the dictionary's own spelling; an "AUTH:CODE" that is not an
        // entry comes back as typed, provided the database has it.
        if (entry)
            return entry->code;
        std::wstring auth, id;
        return IsAuthCode(code, auth, id) && FromDatabase(ctx, auth, id) ? code : std::wstring();
    }
    std::wstring target = entry ? entry->target : code;
    std::wstring auth, id;
    // Targets of another authority have no EPSG number and give an empty result.
    if (!IsAuthCode(target, auth, id) || auth != L"EPSG")
        return std::wstring();
    return FromDatabase(ctx, auth, id) ? id : std::wstring();
}

std::vector<std::wstring> CoordinateSystemFactory::EnumerateCategories() const {
    std::vector<std::wstring> out = Dictionary::Instance().Categories();
    out.push_back(kEpsgGeographic);
    out.push_back(kEpsgProjected);
    return out;
}

std::vector<PropertySet>
CoordinateSystemFactory::EnumerateCoordinateSystems(const std::wstring& category) const {
    std::vector<PropertySet> out;
    PJ_CONTEXT* ctx = detail::ThreadContext();
    if (category == kEpsgGeographic || category == kEpsgProjected) {
        bool geographic = category == kEpsgGeographic;
        PROJ_CRS_LIST_PARAMETERS* params = proj_get_crs_list_parameters_create();
        // params only points to this array, so it has to stay alive until the query has run.
        PJ_TYPE types[] = {geographic ? PJ_TYPE_GEOGRAPHIC_2D_CRS : PJ_TYPE_PROJECTED_CRS};
        params->types = types;
        params->typesCount = 1;
        params->allow_deprecated = 0;
        int count = 0;
        PROJ_CRS_INFO** list = proj_get_crs_info_list_from_database(ctx, "EPSG", params, &count);
        proj_get_crs_list_parameters_destroy(params);
        if (!list)
            throw Exception(L"The EPSG dictionary cannot be read.", detail::LastError(ctx));
        out.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            PropertySet set;
            set[L"Code"] = L"EPSG:" + FromUtf8(list[i]->code);
            set[L"Projection"] =
                geographic ? std::wstring(L"LL") : FromUtf8(list[i]->projection_method_name);
            if (list[i]->name)
                set[L"Description"] = FromUtf8(list[i]->name);
            out.push_back(std::move(set));
        }
        proj_crs_info_list_destroy(list);
        return out;
    }
    auto entries = Dictionary::Instance().InCategory(category);
    // The dictionary reports an unknown category as an empty list, which is told apart from a
    // valid result here.
    if (entries.empty())
        throw Exception(L"Unknown coordinate system category.", category);
    for (const DictionaryEntry* e : entries) {
        PropertySet set;
        set[L"Code"] = e->code;
        std::wstring key = e->projectionKey;
        // Entries without a stored key are built once per listing just to learn their projection,
        // which makes such categories slower to list.
        if (key.empty()) {
            try {
                key = CreateFromCode(e->code)->GetProjection();
            } catch (const Exception&) {
                continue; // an entry PROJ cannot make is left out of the list
            }
        }
        set[L"Projection"] = key;
        if (!e->description.empty())
            set[L"Description"] = e->description;
        out.push_back(std::move(set));
    }
    return out;
}

} // namespace csmap
