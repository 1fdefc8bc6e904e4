/*
 * Writes the camera and the rendered tiles of a scene as plain text and reads such text back.
 * DumpSceneState gathers a SceneDump and hands it to save; load parses the same sequence:
 * position, direction, tile count, then type, level, row and column per tile. The two must change
 * together, because the text carries no field names.
 */
#include "svvisual/VisualizationUtils/VisDebugTools.h"

#include <fstream>
#include <iostream>
#include <locale>

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"

namespace orv {

void VisDebugTools::SceneDump::save(const std::wstring& path) const {
    std::wofstream out(W2A_SLOW(path), std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        ORV_LOG_WARN(L"failed to dump tile list");
        return;
    }
    // The numbers must not pick up the user's digit grouping.
    out.imbue(std::locale::classic());
    out << viewPosition.x << L' ' << viewPosition.y << L' ' << viewPosition.z << L'\n';
    out << viewDirection.x << L' ' << viewDirection.y << L' ' << viewDirection.z << L'\n';
    out << tiles.size() << L'\n';
    for (const Tile& t : tiles)
        out << t.type << L' ' << t.coords.level << L' ' << t.coords.row << L' ' << t.coords.column
            << L'\n';
}

void VisDebugTools::SceneDump::load(const std::wstring& path) {
    std::wifstream in(W2A_SLOW(path));
    if (!in.is_open()) {
        ORV_LOG_WARN(L"Failed to load scene dump");
        return;
    }
    // Must match save: under a locale with a decimal comma, 1.5 would be misread.
    in.imbue(std::locale::classic());
    Vesk::vec3<float> position, direction;
    size_t count = 0;
    // The header goes into locals first, so a truncated one leaves the members as they were.
    if (!(in >> position.x >> position.y >> position.z >> direction.x >> direction.y >>
          direction.z >> count))
        return;
    viewPosition = position;
    viewDirection = direction;
    // The count is an upper limit: a file that announces 5 tiles but holds 3 yields 3.
    for (size_t i = 0; i < count; ++i) {
        Tile t;
        if (!(in >> t.type >> t.coords.level >> t.coords.row >> t.coords.column))
            break;
        tiles.push_back(t);
    }
}

void VisDebugTools::DumpSceneState(
    const std::wstring& cacheRoot, const std::vector<TileID>& renderedTiles, const ViewInfo& view,
    const std::map<int64_t, TileSetInfo::TileSetType>& tileSetTypes) {
    SceneDump dump;
    dump.viewPosition = view.viewPosition();
    dump.viewDirection = view.viewDirection();
    dump.cacheRoot = cacheRoot;
    for (const TileID& id : renderedTiles) {
        // A tile without a known set type is left out, so the written count covers the kept tiles
        // alone.
        const auto it = tileSetTypes.find(id.tileSetID);
        if (it == tileSetTypes.end()) {
            ORV_LOG_WARN(L"Unknown tileSet type");
            continue;
        }
        SceneDump::Tile t;
        t.coords = id.coords;
        t.type = it->second;
        dump.tiles.push_back(t);
    }
    const std::wstring path = cacheRoot + L"/sceneDump.txt";
    dump.save(path);
    std::wcerr << L"Scene dump saved to: " << path << L"\n";
}

} // namespace orv
