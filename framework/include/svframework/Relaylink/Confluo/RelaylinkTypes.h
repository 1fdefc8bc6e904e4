#pragma once

// The values that the messages peer applications exchange carry, and the names under which the
// hub knows those peers. Enumerations are plain numbers in memory: a caller may hand over any
// value, and writing one outside the table writes the documented fallback text.

namespace Confluo {

// Whether the receiver loads the model into its current scene or into a new one.
enum class TargetScene : int { Current = 0, New = 1 };

// Whether the objects in the file update existing objects or are added.
enum class ObjectAction : int { Update = 0, Add = 1 };

// Which aspects of the objects the receiver updates.
enum class AspectsToUpdate : int { Textures = 0, Meshes = 1, MeshesAndTextures = 2 };

// The emitter shape of a particle cache.
enum class ShapeType : int {
    Point = 0,
    Segment = 1,
    Disc = 2,
    Rectangle = 3,
    Sphere = 4,
    Box = 5,
    Cylinder = 6,
    Capsule = 7,
    Cone = 8,
    Blob = 9
};

// Which axis points up in the sender's scene.
enum class UpVectorType : int { y = 0, z = 1 };

// The hub's names of the peer applications.
struct RelaylinkAppNames {
    static constexpr const char* Quennel = "Quennel";
    static constexpr const char* Orlith = "Orlith";
    static constexpr const char* Pacetor = "Pacetor";
    static constexpr const char* Glazeworth = "Glazeworth";
    static constexpr const char* Vantrel = "Vantrel";
};

} // namespace Confluo
