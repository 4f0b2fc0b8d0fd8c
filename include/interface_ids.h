// Interface ids under which a mesh serves its extension interfaces, one
// constant each. The pairs are part of the external interface: plug-ins ask
// for them by value.
#pragma once

#include "interfaces.h"

// Served by Mesh::GetInterface, in the order it tries to create them.
inline const Interface_ID HARDWARE_MESH_INTERFACE_ID(0x121970F0, 0x40C84D55);
inline const Interface_ID MESH_SELECTION_CONVERTER_INTERFACE_ID(0x03DA7DD5, 0x7ECF0391);
inline const Interface_ID MESH_NORMAL_SPEC_INTERFACE_ID(0x0A4E770B, 0x47AA3CF9);
inline const Interface_ID FACEDATAMGR_INTERFACE_ID(0x1B454148, 0x6A066927);
inline const Interface_ID MESH_DISPLAY_INTERFACE_ID(0x4FE71654, 0x25C00A56);
inline const Interface_ID MESH_BACKFACE_WIREFRAME_INTERFACE_ID(0x2ABB5F5A, 0x7F9959B9);
inline const Interface_ID MESH_VALIDATOR_INTERFACE_ID(0x73E011FD, 0x3DA01257);
inline const Interface_ID MESH_VELOCITY_INTERFACE_ID(0x073211FD, 0x3DA07521);
inline const Interface_ID MESH_VERSION_INTERFACE_ID(0x02654F7D, 0x77CC384B);
inline const Interface_ID CACHED_BOUNDING_BOX_INTERFACE_ID(0x9F9B61C4, 0x061C8D2A);

// The hardware-mesh object's own faces: the interface the legacy display
// draws through, and the hardware mesh proper.
inline const Interface_ID IHARDWARE_MESH_INTERFACE_ID(0x6215327F, 0x6FB14D7A);
inline const Interface_ID HWMESH_INTERFACE_ID(0x43273BD8, 0x693D4E52);

// Older id of the display interface; Mesh::GetInterface treats it as
// MESH_DISPLAY_INTERFACE_ID.
inline const Interface_ID MESH_DISPLAY_INTERFACE_ALIAS_ID(0x177B2945, 0x776A1F62);

// Served by a MeshDelta's interface list: the specified normals of created
// faces (face_normal_index_map.h).
inline const Interface_ID FACE_NORMAL_INDEX_MAP_INTERFACE_ID(0x7B7D43A6, 0x889E6F0C);
