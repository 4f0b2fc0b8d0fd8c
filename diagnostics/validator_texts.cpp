// The validator's texts: error descriptions, index runs, the error abstract,
// the popping of descriptions for the host's dialog, and the fix record with
// its lines.
//
// Every line is built by appending to the text so far; no format ever reads
// the string it writes.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "diagnostics/validator_internal.h"
#include "mesh_validator.h"

namespace VornMeshDetail {

// Numbers outside the named channels go into the text unchanged, so channel 3 gives "Map Chan 3"
// and no range check is made here; callers that need a valid channel test it first.
WStr ErrorChannelName(int ch) {
  switch (ch) {
    case MeshDiagnostics::ErrorData::kGeomChannel:
      return L"Geom";
    case MeshDiagnostics::ErrorData::kNormalChannel:
      return L"Normal";
    case MeshDiagnostics::ErrorData::kAlphaChannel:
      return L"Alpha";
    case MeshDiagnostics::ErrorData::kIlluminationChannel:
      return L"Ilumination";
    case MeshDiagnostics::ErrorData::kVertexColorChannel:
      return L"VertexColor";
    default: {
      WStr name;
      name.printf(L"Map Chan %d", ch);
      return name;
    }
  }
}

}  // namespace VornMeshDetail

namespace MeshDiagnostics {

using VornMeshDetail::ErrorChannelName;
using VornMeshDetail::ErrorChannelSlot;
using VornMeshDetail::IsErrorChannel;
using VornMeshDetail::IsErrorCode;

namespace {

constexpr wchar_t kUnknown[] = L"--UNKNOWN--\n";
// Starts with a space because the formats place it directly after the code's name: "kSpurEdge
// (repairing may cause a topology change) channel Geom ...".
constexpr wchar_t kTopologySuffix[] = L" (repairing may cause a topology change)";

// What a code's description prints after the channel name.
enum class Indices { kNone, kAB, kCB, kC };

// `indices` must agree with the number and order of the %d fields in `format`. It selects the
// printf call in GetErrorDescr, and a format that reads more arguments than that call passes has
// undefined behaviour.
struct CodeText {
  const wchar_t* format;  // suffix, channel name, then the indices
  Indices indices;
};

// Code 25 has no entry: it is described as unknown.
constexpr CodeText kCodeTexts[] = {
    {L"kBadVertValue%s channel %s vert(s)\n", Indices::kNone},
    {L"kVertexMapChannelNotAllocated%s channel %s \n", Indices::kNone},
    {L"kFaceMapChannelNotAllocated%s channel %s \n", Indices::kNone},
    {L"kNotEnoughMapFacesAllocated%s channel %s count %d needed %d \n", Indices::kAB},
    {L"kFaceIndexOutOfBounds%s channel %s face index %d ith vert %d \n", Indices::kAB},
    {L"kSpurEdge%s channel %s face index %d ith vert %d \n", Indices::kAB},
    {L"kDegenerateFace%s channel %s face index %d ith vert %d \n", Indices::kAB},
    {L"kNoDegreeFace%s channel %s face index %d deg %d \n", Indices::kAB},
    {L"kFaceDegreeMismatch%s channel %s face index %d deg %d \n", Indices::kAB},
    {L"kFaceReferencesOutOfBoundsEdge%s channel %s face index %d ithVert %d \n", Indices::kAB},
    {L"kDeadVertexReferencedByFace%s channel %s face index %d ithVert %d \n", Indices::kAB},
    {L"kDeadEdgeReferencedByFace%s channel %s face index %d ithEdge %d \n", Indices::kAB},
    {L"kDeadFaceReferencedByVFac%s channel %s vert index %d ithFace %d \n", Indices::kAB},
    {L"kVFacFaceOutOfBounds%s channel %s vertex index %d ithFace %d \n", Indices::kAB},
    {L"kDeadEdgeReferencedByVEdge%s channel %s vert index %d ithEdge %d \n", Indices::kAB},
    {L"kVEdgeEdgeOutOfBounds%s channel %s vert index %d ithEdge %d \n", Indices::kAB},
    {L"kEdge_DegenerateFace%s channel %s edge index %d \n", Indices::kC},
    {L"kEdge_DegenerateVertex%s channel %s edge index %d vertex index %d \n", Indices::kCB},
    {L"kEdge_V1_OutOfBounds%s channel %s edge index %d vert index %d \n", Indices::kCB},
    {L"kEdge_V2_OutOfBounds%s channel %s edge index %d vert index %d \n", Indices::kCB},
    {L"kEdge_F1_OutOfBounds%s channel %s edge index %d face index %d \n", Indices::kCB},
    {L"kEdge_F2_OutOfBounds%s channel %s edge index %d face index %d \n", Indices::kCB},
    {L"kEdge_V1_Dead%s channel %s edge index %d vertex index %d \n", Indices::kCB},
    {L"kEdge_V1_Dead%s channel %s edge index %d vertex index %d \n", Indices::kCB},
    {L"kEdge_F1_Dead%s channel %s edge index %d vertex index %d \n", Indices::kCB},
};
// The table is indexed directly by error code, so its rows must stay in the order of the enum's
// values. The count is taken from the table itself, and GetErrorDescr treats any code at or above
// it as unknown.
constexpr int kNumCodeTexts = static_cast<int>(sizeof(kCodeTexts) / sizeof(kCodeTexts[0]));

// Appends `fmt` formatted with its arguments to `out`.
template <class... Args>
void AppendFormatted(WStr& out, const wchar_t* fmt, Args... args) {
  WStr line;
  line.printf(fmt, args...);
  out += line;
}

// A bit set grown to hold bit `i` (to `grownSize` bits, kept) when it does
// not; `i` must be >= 0.
void GrowToHold(BitArray& bits, int i, std::int64_t grownSize) {
  if (i < bits.GetSize()) return;
  // The sum is made in 64 bits because adding 1 to an index near INT_MAX would overflow an int. A
  // caller's `grownSize` that is too small is raised to i + 1, so bit `i` fits.
  const std::int64_t size = std::min<std::int64_t>(std::max<std::int64_t>(grownSize, std::int64_t{i} + 1), INT_MAX);
  // The second argument keeps the bits already set; without it, each growth would lose the fixes
  // recorded earlier.
  bits.SetSize(static_cast<int>(size), 1);
}

}  // namespace

// ---- records -----------------------------------------------------------------------

void ErrorData::GetErrorDescr(WStr& out) const {
  const int c0 = static_cast<int>(code);
  const int ch = static_cast<int>(channel);
  // Both numbers are checked before use: the code becomes a table index below, and records may
  // carry values that are no enumerator.
  if (c0 < 0 || c0 >= kNumCodeTexts || !IsErrorChannel(ch)) {
    out = kUnknown;
    return;
  }
  // Channels up to kNormalChannel get the topology suffix whatever their code, and map channels
  // get it unless the code belongs to the automatic pass. A bad vertex value on Geom therefore
  // carries the suffix.
  const bool inPlace = ch > kNormalChannel && IMeshValidatorBase::GetAutoRepairThisErrorCode(code);
  const wchar_t* suffix = inPlace ? L"" : kTopologySuffix;
  const WStr name = ErrorChannelName(ch);
  const CodeText& text = kCodeTexts[c0];
  switch (text.indices) {
    case Indices::kNone:
      // No index is printed here, even for a bad vertex; PopErrorDescription appends the vertex
      // numbers after this text.
      out.printf(text.format, suffix, name.data());
      break;
    case Indices::kAB:
      out.printf(text.format, suffix, name.data(), a, b);
      break;
    case Indices::kCB:
      // Edge records keep the edge in `c` and the vertex or face in `b`, and the edge is printed
      // first: c = 12, b = 5 gives "edge index 12 vert index 5".
      out.printf(text.format, suffix, name.data(), c, b);
      break;
    case Indices::kC:
      out.printf(text.format, suffix, name.data(), c);
      break;
  }
}

// Replaces `out` with the set bits as ascending runs. Bits 0, 1, 2 and 5 give "0..2, 5", and a set
// with no bits gives an empty text.
void FormatIndexRuns(const BitArray& bits, WStr& out) {
  out = L"";
  const int n = bits.GetSize();
  bool first = true;
  for (int i = 0; i < n; ++i) {
    if (!bits[i]) continue;
    int last = i;
    while (last + 1 < n && bits[last + 1]) ++last;
    AppendFormatted(out, first ? L"%d" : L", %d", i);
    if (last > i) AppendFormatted(out, L"..%d", last);
    first = false;
    // The loop's own increment then moves to last + 1, which is either clear or past the end, so
    // no index is printed twice.
    i = last;
  }
}

// ---- the abstract and the dialog's descriptions ------------------------------------------

void IMeshValidatorBase::BuildErrorAbstract() {
  // With no records this title is the entire abstract; otherwise it is replaced by the assembled
  // text at the end.
  errorAbstract = L"Error Abstract";
  if (workingList.Count() == 0) return;

  // Bits collapse repeated records, so a channel or a fix is listed once however many records name
  // it.
  BitArray channels(kNumErrorChannels);
  BitArray codes(kNumErrorCodes);
  bool normalsCleared = false, indicesReset = false, degreeReset = false;
  for (int i = 0; i < workingList.Count(); ++i) {
    const ErrorData& e = workingList[i];
    const int ch = static_cast<int>(e.channel);
    // Records of other code may name any channel or code: a record naming
    // no channel is left out, and a code outside the table marks nothing,
    // rather than either being used as a bit position.
    if (!IsErrorChannel(ch)) continue;
    channels.Set(ErrorChannelSlot(ch));
    // These three cases set a flag instead of their bit in `codes`, because the same code means a
    // different fix on other channels. An out-of-bounds index on channel 3 sets only
    // `indicesReset`, while on Geom it sets the code's bit and brings up the line about deleted
    // faces.
    if (ch == ErrorData::kNormalChannel && e.code == ErrorData::kNotEnoughMapFacesAllocated) {
      normalsCleared = true;
    } else if (ch >= 1 && e.code == ErrorData::kFaceIndexOutOfBounds) {
      indicesReset = true;
    } else if (ch >= 1 && e.code == ErrorData::kFaceDegreeMismatch) {
      degreeReset = true;
    } else if (IsErrorCode(e.code)) {
      codes.Set(e.code);
    }
  }

  WStr channelText = L"Errors which may lead to a crash have occurred in these channels:\r\n";
  for (int slot = 0; slot < kNumErrorChannels; ++slot) {
    if (!channels[slot]) continue;
    // Undoes ErrorChannelSlot: with the first channel at -4, slot 7 is map channel 3.
    const int ch = slot + kFirstErrorChannel;
    switch (ch) {
      case ErrorData::kGeomChannel:
        channelText += L" - Geometry\r\n";
        break;
      case ErrorData::kNormalChannel:
        channelText += L" - Normal\r\n";
        break;
      case ErrorData::kAlphaChannel:
        channelText += L" - Alpha\r\n";
        break;
      case ErrorData::kIlluminationChannel:
        channelText += L" - Ilumination\r\n";
        break;
      case ErrorData::kVertexColorChannel:
        channelText += L" - Vertex Color\r\n";
        break;
      default:
        AppendFormatted(channelText, L" - Map Channel %d\r\n", ch);
        break;
    }
  }

  WStr fixText = L"These fixes will be applied to the mesh if Repair is applied:\r\n";
  if (codes[ErrorData::kBadVertValue]) fixText += L" - Some vertex data will be zeroed out.\r\n";
  if (codes[ErrorData::kVertexMapChannelNotAllocated] || codes[ErrorData::kFaceMapChannelNotAllocated])
    fixText += L" - Map Channel will be cleared.\r\n";
  if (normalsCleared) fixText += L" - Specified normals will be cleared.\r\n";
  if (codes[ErrorData::kNotEnoughMapFacesAllocated]) fixText += L" - Map channel will be filled out with some dummy data.\r\n";
  if (indicesReset) fixText += L" - Some map face indices will be set to 0.\r\n";
  if (degreeReset) fixText += L" - Some map face degree will be reset.\r\n";
  bool deletes = false;
  // Relies on the enum keeping the face codes together, 4 to 11 in table order. They are the codes
  // for which Repair::Apply can mark a face; a new code placed between them would count as a
  // deletion here too.
  for (int c = ErrorData::kFaceIndexOutOfBounds; c <= ErrorData::kDeadEdgeReferencedByFace; ++c) deletes |= codes[c] != 0;
  if (deletes) fixText += L" - Some individual faces will be deleted.\r\n";

  errorAbstract = channelText;
  errorAbstract += L"\r\n\r\n";
  errorAbstract += fixText;
  errorAbstract += L"\r\n\r\n";
}

// Takes records from the end of `foundList`. Each successful call removes at least the last one,
// so calling until it returns false empties the list; on that false, `out` is left as it was.
bool IMeshValidatorBase::PopErrorDescription(WStr& out) {
  const int n = foundList.Count();
  if (n == 0) return false;
  // A copy, not a reference, because its channel is still compared after records have been deleted
  // from the list.
  const ErrorData last = foundList[n - 1];
  if (last.code != ErrorData::kBadVertValue) {
    last.GetErrorDescr(out);
    foundList.Delete(n - 1, 1);
    return true;
  }

  WStr description;
  last.GetErrorDescr(description);
  // Stays -1 when no record names a vertex, which makes the bit set below zero bits long and the
  // list of runs empty.
  int largest = -1;
  for (int i = 0; i < n; ++i) {
    const ErrorData& e = foundList[i];
    if (e.code == ErrorData::kBadVertValue && e.channel == last.channel && e.b > largest) largest = e.b;
  }
  // Every bad-vertex record of the channel goes; only those naming a vertex
  // (b >= 0) have a bit to show.
  BitArray verts(static_cast<int>(std::min<std::int64_t>(std::int64_t{largest} + 1, INT_MAX)));
  // Goes backwards because a deletion moves the later records down; going forwards would skip the
  // record that follows each deleted one. Records for vertices 9, 4, 6 and 5 of one channel end as
  // the single list "4..6, 9".
  for (int i = n - 1; i >= 0; --i) {
    const ErrorData& e = foundList[i];
    if (e.code != ErrorData::kBadVertValue || e.channel != last.channel) continue;
    verts.Set(e.b);
    foundList.Delete(i, 1);
  }
  WStr runs;
  FormatIndexRuns(verts, runs);
  out = description;
  out += L" ";
  out += runs;
  return true;
}

// ---- the fix record ----------------------------------------------------------------

FixData::FixData() : deletedFaces(1000), clearedChannels(kNumErrorChannels) {
  // Creates one empty set per channel up front, since BadVertexData and GetDescriptions index the
  // array by slot without adding entries.
  vertexSets.setLengthUsed(kNumErrorChannels);
}

FixData::~FixData() = default;

// The counts are starting sizes, not limits: DeleteFace grows its set for a face beyond `faces`,
// and `numVerts` only feeds the growth size in BadVertexData.
void FixData::Init(int faces, int verts) {
  numFaces = faces;
  numVerts = verts;
  deletedFaces.SetSize(faces);
  deletedFaces.ClearAll();
  clearedChannels.ClearAll();
  faceIndexResets.Init();
}

void FixData::DeleteFace(int f) {
  if (f < 0) return;
  // Growing to about twice the index keeps ascending deletions from resizing each time: face 1000
  // in a set of 1000 bits grows it to 2002.
  GrowToHold(deletedFaces, f, 2 * std::int64_t{f} + 2);
  deletedFaces.Set(f);
}

void FixData::BadVertexData(ErrorData::ErrorChannel channel, int v) {
  if (v < 0) return;
  // The array's own range check answers a channel outside -4 .. 99.
  BitArray& set = vertexSets[static_cast<std::size_t>(static_cast<int>(channel) - kFirstErrorChannel)];
  // The extra room of `numVerts` usually makes one growth enough: with 100 vertices, recording
  // vertex 7 first gives 108 bits, which covers the whole mesh.
  GrowToHold(set, v, std::int64_t{numVerts} + 1 + v);
  set.Set(v);
}

void FixData::FaceIndexReset(ErrorData::ErrorChannel channel, int face, int corner) {
  if (face < 0) return;
  const FaceIndexResetRecord record{static_cast<int>(channel), face, corner};
  // The third argument reserves room for half as many records again. A rebuilt map channel adds
  // three records per face one at a time, and growing by single records would copy the table over
  // and over.
  faceIndexResets.Append(1, &record, faceIndexResets.Count() / 2);
}

// A channel outside the range is ignored, as it has no slot to mark.
void FixData::MapChannelCleared(ErrorData::ErrorChannel channel) {
  if (IsErrorChannel(channel)) clearedChannels.Set(ErrorChannelSlot(channel));
}

// Replaces the contents of `out`, with lines in a fixed order: deleted faces, cleared channels,
// index resets, then vertices set to the origin. Kinds of fix that did not occur add no line.
void FixData::GetDescriptions(VornSDK::Array<WStr>& out) {
  out.removeAll();
  WStr runs;
  if (deletedFaces.AnyBitSet()) {
    FormatIndexRuns(deletedFaces, runs);
    out.append(WStr(L"Fixed : Faces Deleted  ") + runs);
  }

  for (int slot = 0; slot < kNumErrorChannels; ++slot) {
    if (clearedChannels[slot])
      out.append(WStr(L"Fixed : Channel Cleared :   ") + ErrorChannelName(slot + kFirstErrorChannel));
  }

  // The channels with resets, from -4 upward; each lists its first 21.
  std::vector<int> channels;
  for (int i = 0; i < faceIndexResets.Count(); ++i)
    if (faceIndexResets[i].channel >= kFirstErrorChannel) channels.push_back(faceIndexResets[i].channel);
  // Sorting brings equal channels together so that unique can drop the repeats: 3, -2, 3 becomes
  // -2, 3, and each channel gets one line.
  std::sort(channels.begin(), channels.end());
  channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
  for (int ch : channels) {
    WStr line;
    line.printf(L"Fixed : %s Face Indices Set to 0 : ", ErrorChannelName(ch).data());
    int listed = 0;
    // Records are read in the order they were added. A map channel rebuilt for 10 faces has 30
    // resets, and its line stops after {0,0} to {6,2}.
    for (int i = 0; i < faceIndexResets.Count() && listed < 21; ++i) {
      const FaceIndexResetRecord& r = faceIndexResets[i];
      if (r.channel != ch) continue;
      AppendFormatted(line, L"{%d,%d} ", r.face, r.corner);
      ++listed;
    }
    out.append(line);
  }

  // Counts only channels that have a line, so empty ones do not use up the limit of 22; channels
  // with fixes beyond it are left out without a note.
  int lines = 0;
  for (int slot = 0; slot < kNumErrorChannels && lines < 22; ++slot) {
    const BitArray& set = vertexSets[static_cast<std::size_t>(slot)];
    if (!set.AnyBitSet()) continue;
    FormatIndexRuns(set, runs);
    WStr line;
    line.printf(L"Fixed : %s Vertices Set To Origin : ", ErrorChannelName(slot + kFirstErrorChannel).data());
    out.append(line + L" " + runs);
    ++lines;
  }
}

}  // namespace MeshDiagnostics
