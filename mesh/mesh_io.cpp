// Saving and loading a Mesh through the host's chunk streams.
//
// The chunks, all at the level of the caller's stream, in the order Save
// writes them (every value little-endian, arrays as they lie in memory):
//
//   id      written when                               payload
//   0x906   always                                     meshFlags, uint32
//   0x908   always                                     normalDisplayLength, float
//   0x914   geometry                                   int32 n, n x Point3 (12 bytes)
//   0x92C   geometry, a vertex selected                vertSel (BitArray chunk form)
//   0x94C   geometry, a vertex hidden                  vertHide
//   0x912   topology                                   int32 n, n x Face (20 bytes)
//   0x92D   topology, a face selected                  faceSel
//   0x92E   topology, an edge selected                 edgeSel
//   0x924   material                                   int32 mesh material index
//   0x928   always                                     dispFlags, uint32
//   0x92A   always                                     selLevel, int32
//   0x956   more than 2 map channels                   int32 getNumMaps()
//   per map channel mp from -2 up that is supported, and hidden, or 0 with
//   vertex colour, or 1 and up with texture maps, four chunks:
//   0x959                                              int32 mp
//   0x2398                                             MeshMap::flags, uint32
//   0x2394                                             int32 n, n x Point3
//   0x2396                                             int32 n, n x TVFace (12 bytes)
//   0x952   geometry, vertex-data channels exist       int32 getNumVData()
//   0x953   after 0x952, per supported channel with    int32 channel, then
//           storage                                    DataSize() x numVerts bytes
//   per extension interface, in the order of the interface list:
//   0x23A0  specified normals holding a normal or a    MeshNormalSpec::Save chunks
//           face record, with topology or geometry
//   0x23A2  velocity interface                         MeshVelocity::Save chunks
//   0x23A4  version interface                          int32 version
//
// Chunks of older writers that are only read: 0x916 (int32 n, n x Point3:
// map channel 1's vertices), 0x918 (numFaces x TVFace: its faces), 0x938 and
// 0x942 (the same for map channel 0), 0x958 (int32 x: the following map
// chunks go to channel x + 2).
//
// A scene file is outside input, so Load trusts nothing in it: every count
// is checked against the bytes its chunk still holds before anything is
// sized for it, channel numbers are checked before they select a map, and
// the repairs after the chunks (run also when a read fails) leave no index
// that names a missing element.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "debug_print.h"
#include "mesh.h"
#include "mesh/chunk_rw.h"
#include "mesh/corner_scan.h"
#include "mesh/mesh_internal.h"
#include "mesh_interfaces.h"
#include "mesh_normal_spec.h"
#include "mesh_velocity.h"

// The arrays are written and read as memory images, which is the stored
// (little-endian) layout only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "mesh chunks are memory images of a little-endian machine");
static_assert(sizeof(Point3) == 12, "Point3 is a 12-byte file record");

using VornMeshDetail::LargestCorner;
using VornMeshDetail::MapForWriting;
using VornMeshDetail::MapOf;
using VornMeshDetail::ReadI32;
using VornMeshDetail::ReadU32;
using VornMeshDetail::SyncCachedMap;
using VornMeshDetail::WriteI32;
using VornMeshDetail::WriteU32;
using VornMeshDetail::ChunkWriter;
using VornMeshDetail::ReadBytes;
using VornMeshDetail::WriteBytes;

namespace {

// Chunk ids.
constexpr USHORT kChunkMeshFlags = 0x906;
constexpr USHORT kChunkNormalLength = 0x908;
constexpr USHORT kChunkFaces = 0x912;
constexpr USHORT kChunkVerts = 0x914;
constexpr USHORT kChunkOldTVerts = 0x916;
constexpr USHORT kChunkOldTVFaces = 0x918;
constexpr USHORT kChunkMaterial = 0x924;
constexpr USHORT kChunkDispFlags = 0x928;
constexpr USHORT kChunkSelLevel = 0x92A;
constexpr USHORT kChunkVertSel = 0x92C;
constexpr USHORT kChunkFaceSel = 0x92D;
constexpr USHORT kChunkEdgeSel = 0x92E;
constexpr USHORT kChunkOldCVerts = 0x938;
constexpr USHORT kChunkOldVCFaces = 0x942;
constexpr USHORT kChunkVertHide = 0x94C;
constexpr USHORT kChunkNumVData = 0x952;
constexpr USHORT kChunkVData = 0x953;
constexpr USHORT kChunkNumMaps = 0x956;
constexpr USHORT kChunkOldMapChannel = 0x958;
constexpr USHORT kChunkMapChannel = 0x959;
constexpr USHORT kChunkMapVerts = 0x2394;
constexpr USHORT kChunkMapFaces = 0x2396;
constexpr USHORT kChunkMapFlags = 0x2398;
constexpr USHORT kChunkNormalSpec = 0x23A0;
constexpr USHORT kChunkVelocity = 0x23A2;
constexpr USHORT kChunkVersion = 0x23A4;

// Highest vertex-data channel number.
constexpr int kMaxVDataChannel = 99;
// Highest version a stored mesh may carry; others load as 0.
constexpr std::uint32_t kMaxStoredVersion = 2;

// ---- writing ---------------------------------------------------------------------

// `n` zero bytes.
IOResult WriteZeros(ISave* isave, std::size_t n) {
  static const BYTE kZeros[4096] = {};
  while (n > 0) {
    const std::size_t piece = n < sizeof kZeros ? n : sizeof kZeros;
    const IOResult r = VornMeshDetail::WriteAll(isave, kZeros, static_cast<ULONG>(piece));
    if (r != IO_OK) return r;
    n -= piece;
  }
  return IO_OK;
}

// ---- reading ---------------------------------------------------------------------

// Face records read per piece when their corners are scanned: small enough
// that a piece is still in the cache when it is scanned right after the
// read, large enough that the reads stay few.
constexpr std::size_t kScanPieceBytes = 256 * 1024;

// The largest corner of an array of face records as it was read, so that
// the repairs after the load need not read the array again. It describes
// `array` only while the array and its count are unchanged, and the loader
// forgets the map scans after every chunk that resizes maps without reading
// them (so an array freed and made again at the same address is never
// taken for the one scanned).
struct CornerScan {
  const void* array = nullptr;
  int count = 0;
  DWORD largest = 0;

  bool Describes(const void* a, int n) const { return array != nullptr && array == a && count == n; }
};

// The scans made while loading: the faces, and map channels -2 .. 99.
struct CornerScans {
  CornerScan faces;
  CornerScan maps[102];

  CornerScan* Map(int mp) { return mp >= -2 && mp < 100 ? &maps[mp + 2] : nullptr; }
  // After a chunk that resizes or replaces map channels other than by
  // reading them.
  void ForgetMaps() {
    for (CornerScan& m : maps) m = CornerScan();
  }
  const CornerScan* Map(int mp) const { return mp >= -2 && mp < 100 ? &maps[mp + 2] : nullptr; }
};

// Reads `count` face records (Face or TVFace) into `records` piece by piece,
// scanning each piece for its largest corner while it is in the cache; on
// success `scan` describes the array, on failure it describes nothing.
template <class Record>
IOResult ReadAndScan(ILoad* iload, Record* records, int count, CornerScan& scan) {
  scan = CornerScan();
  constexpr int kPiece = static_cast<int>(kScanPieceBytes / sizeof(Record));
  DWORD largest = 0;
  for (int done = 0; done < count;) {
    const int n = count - done < kPiece ? count - done : kPiece;
    const IOResult r = ReadBytes(iload, records + done, static_cast<std::size_t>(n) * sizeof(Record));
    if (r != IO_OK) return r;
    const DWORD piece = LargestCorner(records + done, n);
    largest = piece > largest ? piece : largest;
    done += n;
  }
  scan.array = records;
  scan.count = count;
  scan.largest = largest;
  return IO_OK;
}

// Reads the chunks of one mesh. Each handler answers its chunk's result: the
// answer of its last read, or IO_ERROR for data that fails a check (the
// reason goes to the debug output).
class MeshLoader {
 public:
  MeshLoader(Mesh& mesh, ILoad* iload) : mesh_(mesh), iload_(iload), reader_(iload, "Mesh::Load") {}

  IOResult ReadChunks() {
    return reader_.ForEachChunk([this](USHORT id) { return ReadChunk(id); });
  }

  // The version read, 0 when the stream had none.
  std::int32_t Version() const { return version_; }
  // The corners scanned while the face arrays were read.
  const CornerScans& Scans() const { return scans_; }

 private:
  // The current map channel when it names a channel the mesh has.
  MeshMap* CurrentMap() { return MapForWriting(mesh_, channel_); }

  IOResult ReadChunk(USHORT id) {
    switch (id) {
      case kChunkMeshFlags: return ReadU32(iload_, mesh_.meshFlags);
      case kChunkNormalLength: {
        std::uint32_t bits = 0;
        const IOResult r = ReadU32(iload_, bits);
        if (r == IO_OK) mesh_.normalDisplayLength = VornMeshDetail::BitsFloat(bits);
        return r;
      }
      case kChunkDispFlags: return ReadU32(iload_, mesh_.dispFlags);
      case kChunkSelLevel: {
        std::int32_t level = 0;
        const IOResult r = ReadI32(iload_, level);
        if (r == IO_OK) mesh_.selLevel = level;
        return r;
      }
      case kChunkFaces: return ReadFaces(id);
      case kChunkVerts: return ReadVerts(id);
      case kChunkOldTVerts: return ReadOldMapVerts(id, 1);
      case kChunkOldTVFaces: return ReadOldMapFaces(id, 1);
      case kChunkOldCVerts: return ReadOldMapVerts(id, 0);
      case kChunkOldVCFaces: return ReadOldMapFaces(id, 0);
      case kChunkMaterial: {
        std::int32_t index = 0;
        const IOResult r = ReadI32(iload_, index);
        if (r == IO_OK) mesh_.SetMtlIndex(static_cast<USHORT>(index & 0xFFFF));
        return r;
      }
      // A selection that does not load stays as it was (BitArray::Load
      // leaves it unchanged); the repairs size it to the mesh.
      case kChunkVertSel: return LoadBits(id, mesh_.VertSel());
      case kChunkVertHide: return LoadBits(id, mesh_.VertHide());
      case kChunkFaceSel: return LoadBits(id, mesh_.FaceSel());
      case kChunkEdgeSel: return LoadBits(id, mesh_.EdgeSel());
      case kChunkNumMaps: {
        std::int32_t count = 0;
        const IOResult r = ReadI32(iload_, count);
        if (r == IO_OK) {
          mesh_.setNumMaps(count, 1);
          scans_.ForgetMaps();
        }
        return r;
      }
      case kChunkOldMapChannel: {
        std::int32_t x = 0;
        const IOResult r = ReadI32(iload_, x);
        // x + 2 must name a channel, hidden ones included; compared without
        // forming x + 2 for an x near the int range's end.
        if (r == IO_OK && x >= -4 && x < mesh_.getNumMaps() - 2) channel_ = x + 2;
        return r;
      }
      case kChunkMapChannel: {
        std::int32_t mp = 0;
        const IOResult r = ReadI32(iload_, mp);
        if (r == IO_OK && mp >= -2 && mp < mesh_.getNumMaps()) channel_ = mp;
        return r;
      }
      case kChunkMapFlags: {
        MeshMap* map = CurrentMap();
        if (map == nullptr) return IO_OK;  // no such channel: skipped
        return ReadU32(iload_, map->flags);
      }
      case kChunkMapVerts: return ReadMapVerts(id);
      case kChunkMapFaces: return ReadMapFaces(id);
      case kChunkNumVData: {
        std::int32_t count = 0;
        const IOResult r = ReadI32(iload_, count);
        if (r == IO_OK) mesh_.setNumVData(count, 0);
        return r;
      }
      case kChunkVData: return ReadVData(id);
      case kChunkNormalSpec: {
        auto* spec = dynamic_cast<MeshNormalSpec*>(mesh_.GetInterface(MESH_NORMAL_SPEC_INTERFACE_ID));
        if (spec == nullptr) return reader_.Reject(id, "no specified-normals interface");
        return spec->Load(iload_);
      }
      case kChunkVelocity: {
        auto* velocity = dynamic_cast<MeshVelocity*>(mesh_.GetInterface(MESH_VELOCITY_INTERFACE_ID));
        if (velocity == nullptr) return reader_.Reject(id, "no velocity interface");
        return velocity->Load(iload_);
      }
      case kChunkVersion: return ReadI32(iload_, version_);
      default: return IO_OK;  // another writer's chunk: skipped
    }
  }

  IOResult LoadBits(USHORT id, BitArray& bits) {
    if (bits.Load(iload_) != IO_OK) DebugPrint("Mesh::Load: chunk 0x%X: selection not loaded\n", static_cast<unsigned>(id));
    return IO_OK;
  }

  IOResult ReadFaces(USHORT id) {
    std::int32_t count = 0;
    IOResult r = reader_.ReadCount(id, sizeof(Face), count);
    if (r != IO_OK) return r;
    if (!mesh_.setNumFaces(count, 0, 1)) return reader_.Reject(id, "faces could not be sized");
    // The supported maps were resized with the faces.
    scans_.ForgetMaps();
    return ReadAndScan(iload_, static_cast<Face*>(mesh_.faces), count, scans_.faces);
  }

  IOResult ReadVerts(USHORT id) {
    std::int32_t count = 0;
    IOResult r = reader_.ReadCount(id, sizeof(Point3), count);
    if (r != IO_OK) return r;
    if (!mesh_.setNumVerts(count, 0, 1)) return reader_.Reject(id, "vertices could not be sized");
    return ReadBytes(iload_, static_cast<Point3*>(mesh_.verts), static_cast<std::size_t>(count) * sizeof(Point3));
  }

  // 0x916, 0x938: the vertices of channel 1 or 0.
  IOResult ReadOldMapVerts(USHORT id, int mp) {
    std::int32_t count = 0;
    IOResult r = reader_.ReadCount(id, sizeof(Point3), count);
    if (r != IO_OK) return r;
    MeshMap* map = MapForWriting(mesh_, mp);
    if (map == nullptr) return reader_.Reject(id, "no such map channel");
    if (count != map->numVerts) {
      if (mp == 1) mesh_.InvalidateTopologyCache();
      map->setNumVerts(count, 0);
      SyncCachedMap(mesh_, mp);
    }
    if (map->numVerts != count) return reader_.Reject(id, "map vertices could not be sized");
    return ReadBytes(iload_, map->verts, static_cast<std::size_t>(count) * sizeof(Point3));
  }

  // 0x918, 0x942: one map face per mesh face for channel 1 or 0 (which is
  // switched on, or off when the mesh has no faces).
  IOResult ReadOldMapFaces(USHORT id, int mp) {
    const int count = mesh_.numFaces;
    if (!reader_.Holds(count, sizeof(TVFace))) {
      return reader_.Reject(id, "chunk holds fewer map faces than the mesh has faces");
    }
    const int sized = mp == 1 ? mesh_.setNumTVFaces(count, 0, 0) : mesh_.setNumVCFaces(count, 0, 0);
    MeshMap* map = MapOf(mesh_, mp);
    if (!sized || (count > 0 && (map == nullptr || map->faces == nullptr || map->numFaces != count))) {
      return reader_.Reject(id, "map faces could not be sized");
    }
    if (count == 0) return IO_OK;
    return ReadAndScan(iload_, map->faces, count, *scans_.Map(mp));
  }

  // 0x2394: the current channel's vertices, resized without keeping.
  IOResult ReadMapVerts(USHORT id) {
    return ReadMapArray(id, &MeshMap::verts, &MeshMap::numVerts, "map vertices could not be sized",
                        [](MeshMap& map, int count) { map.setNumVerts(count, 0); });
  }

  // 0x2396: the current channel's faces, resized without keeping.
  IOResult ReadMapFaces(USHORT id) {
    return ReadMapArray(id, &MeshMap::faces, &MeshMap::numFaces, "map faces could not be sized",
                        [](MeshMap& map, int count) { map.setNumFaces(count, 0); });
  }

  // One array of the current channel (map.*array with map.*num records): an
  // int32 count, then the records, read after resize(map, count) has sized
  // the array. A channel the mesh lacks is skipped.
  template <class T, class Resize>
  IOResult ReadMapArray(USHORT id, T* MeshMap::*array, int MeshMap::*num, const char* notSized, Resize resize) {
    MeshMap* map = CurrentMap();
    if (map == nullptr) return IO_OK;  // no such channel: skipped
    std::int32_t count = 0;
    IOResult r = reader_.ReadCount(id, sizeof(T), count);
    if (r != IO_OK) return r;
    resize(*map, count);
    SyncCachedMap(mesh_, channel_);
    if (map->*num != count) return reader_.Reject(id, notSized);
    if constexpr (std::is_same_v<T, TVFace>) {
      if (CornerScan* scan = scans_.Map(channel_)) return ReadAndScan(iload_, map->*array, count, *scan);
    }
    return ReadBytes(iload_, map->*array, static_cast<std::size_t>(count) * sizeof(T));
  }

  // 0x953: one vertex-data channel, numVerts elements. The chunk does not
  // name the element type, so it is told by the chunk's length: 4 bytes per
  // vertex for a float channel, exactly 3 for a three-byte one.
  IOResult ReadVData(USHORT id) {
    std::int32_t vd = 0;
    const IOResult r = ReadI32(iload_, vd);
    if (r != IO_OK) return r;
    if (vd < 0 || vd > kMaxVDataChannel) return IO_OK;  // no such channel: its data is skipped

    const int nv = mesh_.numVerts;
    int type = PerDataTypeFloat;
    if (!reader_.Holds(nv, 4)) {
      if (nv == 0 || iload_->RemainingInChunk() != static_cast<ULONG64>(nv) * 3) {
        return reader_.Reject(id, "chunk holds fewer values than the mesh has vertices");
      }
      type = PerDataTypeRGB;
    }

    mesh_.setVDataSupport(vd, 1);
    PerData* d = mesh_.GetVD(vd);
    if (d == nullptr || !mesh_.vDataSupport(vd)) return reader_.Reject(id, "vertex-data channel could not be made");
    if (d->type != type) {
      // A record of another element size is replaced whole, so that its
      // storage is never read with the wrong size.
      PerData fresh;
      fresh.type = type;
      fresh.setAlloc(nv, 0);
      fresh.count = nv;
      *d = std::move(fresh);
    }
    if (nv == 0) return IO_OK;
    if (d->data == nullptr || d->count != nv || d->alloc < nv) {
      return reader_.Reject(id, "vertex-data channel could not be sized");
    }
    return ReadBytes(iload_, d->data, static_cast<std::size_t>(nv) * static_cast<std::size_t>(d->DataSize()));
  }

  Mesh& mesh_;
  ILoad* iload_;
  VornMeshDetail::ChunkReader reader_;
  int channel_ = 0;
  std::int32_t version_ = 0;
  CornerScans scans_;
};

// ---- repairs after loading -------------------------------------------------------

// The largest corner of `faces`, from the load's scan when it describes
// them, else scanned now.
template <class Record>
DWORD LargestCornerOf(const Record* faces, int n, const CornerScan* scan) {
  if (scan != nullptr && scan->Describes(faces, n)) return scan->largest;
  return LargestCorner(faces, n);
}

// Whether every corner of the map's faces names one of its vertices.
bool MapCornersInRange(const MeshMap& map, const CornerScan* scan) {
  if (map.numFaces <= 0) return true;
  if (map.faces == nullptr || map.numVerts <= 0) return false;
  return LargestCornerOf(map.faces, map.numFaces, scan) < static_cast<DWORD>(map.numVerts);
}

// Face corners naming no vertex become vertex 0; without vertices there is
// no vertex 0, and the faces themselves go.
void RepairFaceCorners(Mesh& mesh, const CornerScans& scans) {
  const int nf = mesh.numFaces;
  if (nf <= 0) return;
  if (mesh.numVerts <= 0) {
    DebugPrint("Mesh::Load: %d faces without vertices dropped\n", nf);
    bool dropped = false;
    try {
      dropped = mesh.setNumFaces(0, 0, 1) != 0;
    } catch (const std::bad_alloc&) {
    }
    // Freeing the block needs no storage, so the faces go either way.
    if (!dropped) mesh.channelContainer.FreeChannelData(MeshChannelTopo);
    return;
  }
  const DWORD nv = static_cast<DWORD>(static_cast<int>(mesh.numVerts));
  Face* faces = mesh.faces;
  if (LargestCornerOf(static_cast<const Face*>(faces), nf, &scans.faces) < nv) return;
  int repaired = 0;
  for (int f = 0; f < nf; ++f) {
    for (DWORD& v : faces[f].v) {
      if (v >= nv) {
        v = 0;
        ++repaired;
      }
    }
  }
  DebugPrint("Mesh::Load: %d face corners out of range set to 0\n", repaired);
}

// Switches off every map channel whose faces could lead a reader outside its
// vertices: a supported regular channel without vertex or face array, a
// supported channel (hidden ones included) whose face count is not the
// mesh's, and any channel with a corner beyond its vertices.
void RepairMaps(Mesh& mesh, const CornerScans& scans) {
  const int numMaps = mesh.getNumMaps();
  for (int mp = -2; mp < numMaps; ++mp) {
    MeshMap* map = MapOf(mesh, mp);
    if (map == nullptr) continue;
    const bool supported = (map->flags & MeshMapSupported) != 0;
    const char* why = nullptr;
    if (supported && mp >= 0 && (map->verts == nullptr || map->faces == nullptr)) {
      why = "has no vertices or no faces";
    } else if (supported && mesh.numFaces > 0 && map->numFaces != mesh.numFaces) {
      why = "has another face count than the mesh";
    } else if (!MapCornersInRange(*map, scans.Map(mp))) {
      why = "has faces naming missing map vertices";
    }
    if (why == nullptr) continue;
    // A channel without support and without data is no finding.
    if (!supported && map->verts == nullptr && map->faces == nullptr) continue;
    DebugPrint("Mesh::Load: map channel %d switched off: it %s\n", mp, why);
    map->Clear();
    SyncCachedMap(mesh, mp);
  }
}

// `bits` brought to `n` bits, keeping them; emptied when that needs storage
// that cannot be had.
void SizeBits(BitArray& bits, int n) {
  if (bits.GetSize() == n) return;
  try {
    bits.SetSize(n, 1);
  } catch (const std::bad_alloc&) {
    bits = BitArray();
  }
}

// Selections sized to the vertices and faces, and every vertex-data channel
// in use holding one value per vertex.
void RepairSelectionsAndVData(Mesh& mesh) {
  if (VornSDK::MeshGeomChannelData* geom = mesh.channelContainer.GetMeshGeomChannelData()) {
    SizeBits(geom->vertSel, geom->numVerts);
    SizeBits(geom->vertHide, geom->numVerts);
  }
  if (VornSDK::MeshTopoChannelData* topo = mesh.channelContainer.GetMeshTopoChannelData()) {
    SizeBits(topo->faceSel, topo->numFaces);
    SizeBits(topo->edgeSel, 3 * topo->numFaces);
  }
  const int numVData = mesh.getNumVData();
  for (int vd = 0; vd < numVData; ++vd) {
    if (!mesh.vDataSupport(vd)) continue;
    const PerData* d = mesh.GetVD(vd);
    if (d != nullptr && d->count == mesh.numVerts && (d->count == 0 || (d->data != nullptr && d->alloc >= d->count))) {
      continue;
    }
    try {
      mesh.setVDataSupport(vd, 1);
      d = mesh.GetVD(vd);
      if (d != nullptr && d->count == mesh.numVerts) continue;
    } catch (const std::bad_alloc&) {
    }
    mesh.freeVData(vd);
  }
}

// Caches built for what the mesh held before are stale, and the cache bits
// of meshFlags came from the file.
void InvalidateAfterLoad(Mesh& mesh) {
  mesh.meshFlags &= ~(MeshFlagPartialNormalUpdate | MeshFlagFaceBacksValid);
  try {
    mesh.InvalidateTopologyCache();
  } catch (const std::bad_alloc&) {
    // The interface that could not be made holds no cache.
  }
  mesh.meshFlags |= MeshFlagFaceNormalsInvalid | MeshFlagRenderNormalsInvalid;
}

void RepairAfterLoad(Mesh& mesh, const CornerScans& scans) {
  RepairFaceCorners(mesh, scans);
  RepairMaps(mesh, scans);
  RepairSelectionsAndVData(mesh);
  InvalidateAfterLoad(mesh);
}

}  // namespace

// ---- Mesh ------------------------------------------------------------------------------

IOResult Mesh::Save(ISave* isave) { return Save(isave, MeshChannelAll); }

IOResult Mesh::Save(ISave* isave, DWORD channels) {
  if (isave == nullptr) return IO_ERROR;
  ChunkWriter out(isave);
  const bool geom = (channels & MeshChannelGeom) != 0;
  const bool topo = (channels & MeshChannelTopo) != 0;
  // The const forms of the selections: saving must not create blocks.
  const Mesh& self = *this;

  out.U32(kChunkMeshFlags, meshFlags);
  out.U32(kChunkNormalLength, VornMeshDetail::FloatBits(normalDisplayLength));
  if (geom) {
    out.Array(kChunkVerts, numVerts, static_cast<const Point3*>(verts), sizeof(Point3));
    const BitArray* sel = self.VertSel();
    if (sel != nullptr && sel->AnyBitSet()) out.Bits(kChunkVertSel, *sel);
    const BitArray* hide = self.VertHide();
    if (hide != nullptr && hide->AnyBitSet()) out.Bits(kChunkVertHide, *hide);
  }
  if (topo) {
    out.Array(kChunkFaces, numFaces, static_cast<const Face*>(faces), sizeof(Face));
    const BitArray* fsel = self.FaceSel();
    if (fsel != nullptr && fsel->AnyBitSet()) out.Bits(kChunkFaceSel, *fsel);
    const BitArray* esel = self.EdgeSel();
    if (esel != nullptr && esel->AnyBitSet()) out.Bits(kChunkEdgeSel, *esel);
  }
  if (channels & MeshChannelMaterial) out.I32(kChunkMaterial, GetMtlIndex());
  out.U32(kChunkDispFlags, dispFlags);
  out.I32(kChunkSelLevel, selLevel);

  const int numMaps = getNumMaps();
  if (numMaps > 2) out.I32(kChunkNumMaps, numMaps);
  for (int mp = -2; mp < numMaps; ++mp) {
    if (!mapSupport(mp)) continue;
    const bool wanted = mp < 0 || (mp == 0 ? (channels & MeshChannelVertexColor) : (channels & MeshChannelTextureMap));
    if (!wanted) continue;
    const MeshMap& map = Map(mp);
    out.I32(kChunkMapChannel, mp);
    out.U32(kChunkMapFlags, map.flags);
    out.Array(kChunkMapVerts, map.numVerts, map.verts, sizeof(Point3));
    out.Array(kChunkMapFaces, map.numFaces, map.faces, sizeof(TVFace));
  }

  const int numVData = getNumVData();
  if (geom && numVData > 0) {
    out.I32(kChunkNumVData, numVData);
    const std::size_t nv = numVerts > 0 ? static_cast<std::size_t>(static_cast<int>(numVerts)) : 0;
    for (int vd = 0; vd < numVData; ++vd) {
      const PerData* d = GetVD(vd);
      if (!vDataSupport(vd) || d == nullptr || d->data == nullptr) continue;
      const std::size_t size = static_cast<std::size_t>(d->DataSize());
      // numVerts values are written; a record that holds fewer has the rest
      // written as zeros rather than read from beyond its storage.
      const std::size_t alloc = d->alloc > 0 ? static_cast<std::size_t>(d->alloc) : 0;
      const std::size_t held = alloc < nv ? alloc : nv;
      out.Chunk(kChunkVData, [&] {
        IOResult r = WriteI32(isave, vd);
        if (r == IO_OK) r = WriteBytes(isave, d->data, held * size);
        if (r == IO_OK) r = WriteZeros(isave, (nv - held) * size);
        return r;
      });
    }
  }

  for (int i = 0; i < NumInterfaces(); ++i) {
    BaseInterface* bi = GetInterfaceAt(i);
    if (bi == nullptr) continue;
    const Interface_ID id = bi->GetID();
    if (id == MESH_NORMAL_SPEC_INTERFACE_ID) {
      auto* spec = dynamic_cast<MeshNormalSpec*>(bi);
      if (spec != nullptr && (channels & (MeshChannelTopo | MeshChannelGeom)) &&
          (spec->numNormals > 0 || spec->numFaces > 0)) {
        out.Chunk(kChunkNormalSpec, [&] { return spec->Save(isave, channels); });
      }
    } else if (id == MESH_VELOCITY_INTERFACE_ID) {
      if (auto* velocity = dynamic_cast<MeshVelocity*>(bi)) out.Chunk(kChunkVelocity, [&] { return velocity->Save(isave); });
    } else if (id == MESH_VERSION_INTERFACE_ID) {
      if (auto* version = dynamic_cast<MeshVersion*>(bi)) out.I32(kChunkVersion, version->GetVersion());
    }
  }
  return out.Result();
}

IOResult Mesh::Load(ILoad* iload) { return Load(iload, MeshChannelAll); }

IOResult Mesh::Load(ILoad* iload, DWORD) {
  if (iload == nullptr) return IO_ERROR;
  // The chunks resize and replace arrays in every block: blocks another mesh
  // shares are made this mesh's own first, so that mesh keeps its arrays.
  try {
    VornMeshDetail::OwnSharedBlocks(*this, MeshChannelAll);
  } catch (const std::bad_alloc&) {
    DebugPrint("Mesh::Load: shared channels could not be copied\n");
    return IO_ERROR;
  }
  legacyDrawCount = 0;

  MeshLoader loader(*this, iload);
  const IOResult result = loader.ReadChunks();
  // The repairs run whatever the result, so that a load that stopped midway
  // leaves no index naming a missing element.
  RepairAfterLoad(*this, loader.Scans());
  if (result != IO_OK) return result;

  try {
    if (auto* version = dynamic_cast<MeshVersion*>(GetInterface(MESH_VERSION_INTERFACE_ID))) {
      const std::int32_t stored = loader.Version();
      version->SetVersion(static_cast<std::uint32_t>(stored) > kMaxStoredVersion ? 0 : stored);
    }
  } catch (const std::bad_alloc&) {
    DebugPrint("Mesh::Load: version interface could not be made\n");
    return IO_ERROR;
  }
  return IO_OK;
}
