// Internal: what the validator's sources share. Not installed.
#pragma once

#include <cmath>

#include "mesh.h"
#include "mesh/mesh_internal.h"
#include "mesh_validator.h"

namespace VornMeshDetail {

// Whether `channel` is one the records may name (-4 .. 99), and its index in
// the 104-entry channel tables.
inline bool IsErrorChannel(int channel) noexcept {
  return channel >= MeshDiagnostics::kFirstErrorChannel && channel <= MeshDiagnostics::kLastErrorChannel;
}
inline int ErrorChannelSlot(int channel) noexcept { return channel - MeshDiagnostics::kFirstErrorChannel; }

// Whether `code` is one of the 26 codes.
inline bool IsErrorCode(int code) noexcept { return code >= 0 && code < MeshDiagnostics::kNumErrorCodes; }

// The display name of a channel: "Geom", "Normal", "Alpha", "Ilumination",
// "VertexColor" or "Map Chan <k>" (any other number also gives the map form).
WStr ErrorChannelName(int channel);

// A position the search reports: a coordinate that is NaN or infinite.
inline bool IsBadPoint(const Point3& p) noexcept {
  return !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
}

}  // namespace VornMeshDetail
