/*
 * Gives every callback of the SFF reader an empty default, so that a subclass overrides just the
 * records it wants and the rest of the file passes by without effect.
 */
#include "svcore/sff/SffReadCallback.h"

sff_read_callback::~sff_read_callback() = default;
// Gets records the reader has no callback for. The defaults below do not forward to it, so a known
// record that is not overridden is dropped silently.
void sff_read_callback::other_record(int, int, const void*, unsigned) {}
void sff_read_callback::begin_model() {}
void sff_read_callback::begin_container() {}
void sff_read_callback::begin_node(int64_t) {}
void sff_read_callback::begin_mesh(int64_t) {}
void sff_read_callback::begin_material(int64_t) {}
void sff_read_callback::begin_texture(unsigned char) {}
void sff_read_callback::begin_reference(int64_t) {}
void sff_read_callback::begin_unknown(int64_t) {}
void sff_read_callback::begin_bvh() {}
// Receives the id and value its group was opened with; groups still open when the data ends get no
// call.
void sff_read_callback::end_object(int, int64_t) {}
void sff_read_callback::object_id(int64_t) {}
// Array pointers lead into buffers the reader uses again for later records, so an override must
// copy what it keeps.
void sff_read_callback::vertices_3f(const float*, unsigned) {}
void sff_read_callback::vertices_3d(const double*, unsigned) {}
void sff_read_callback::normals_3f(const float*, unsigned) {}
void sff_read_callback::texcoords_2f(const float*, unsigned, unsigned) {}
void sff_read_callback::colors(const orv::Color4B*, unsigned) {}
void sff_read_callback::faces(const uint32_t*, unsigned) {}
void sff_read_callback::effect_id(const char*) {}
void sff_read_callback::texture_ref(const char*) {}
void sff_read_callback::reserved_bytes(const void*, unsigned) {}
void sff_read_callback::texture_dds(const void*, unsigned) {}
void sff_read_callback::texture_addressModeU(unsigned) {}
void sff_read_callback::texture_addressModeV(unsigned) {}
void sff_read_callback::texture_blendMode(unsigned) {}
void sff_read_callback::model_file(const char*) {}
void sff_read_callback::diffuse_color(const float*) {}
void sff_read_callback::ambient_color(const float*) {}
void sff_read_callback::specular_color(const float*) {}
void sff_read_callback::emissive_color(const float*) {}
void sff_read_callback::glossiness(float) {}
void sff_read_callback::matrix_f(const float*) {}
void sff_read_callback::matrix_d(const double*) {}
void sff_read_callback::bvh_nodes(const void*, unsigned) {}
void sff_read_callback::bvh_indices(const uint32_t*, unsigned) {}
