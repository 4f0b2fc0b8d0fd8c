// Test doubles for what a mesh calls: a normal-data generator that records
// its calls, a pipeline client that records the channel operations it is
// told, a display interface that records copies, and a legacy display object
// that counts releases.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "interfaces.h"
#include "legacy_display_object.h"
#include "mesh.h"
#include "mesh_display.h"
#include "normal_generator.h"

namespace vorn_test {

class RecordingGenerator : public INormalDataGenerator {
 public:
  struct Log {
    int freeRVerts = 0;
    int freeFaceNormals = 0;
    std::vector<int> invalidatedRVerts;
    bool destroyed = false;
  };
  explicit RecordingGenerator(Log* log, bool hasSpecified = false) : log_(log), hasSpecified_(hasSpecified) {}
  ~RecordingGenerator() override { log_->destroyed = true; }

  void InvalidateRVertex(int vertex) override { log_->invalidatedRVerts.push_back(vertex); }
  void FreeFaceNormals() override { ++log_->freeFaceNormals; }
  void FreeRVerts() override { ++log_->freeRVerts; }
  bool HasSpecifiedRVertex() override { return hasSpecified_; }

  // Not recorded: the generator holds no normals.
  void InvalidateAll(int) override {}
  void BuildFaceNormals() override {}
  Point3* GetFaceNormal(int) override { return nullptr; }
  void CopyFaceNormals(Point3*) override {}
  void BuildVertexNormals() override {}
  RVertex* GetRVertex(int) override { return nullptr; }
  void CopyRVerts(RVertex*) override {}
  void SetMarks(const BitArray&) override {}
  void SetMark(int) override {}
  void ClearMarks() override {}
  void InvalidateFaceNormal(int) override {}
  void AllocFaceNormals(int) override {}
  void AllocRVerts(int) override {}

 private:
  Log* log_;
  bool hasSpecified_;
};

// Id of RecordingClient: a pipeline client the mesh does not know, so it
// takes part only in meshes it was added to.
inline const Interface_ID kRecordingClientID(0x7E57C11E, 0x00000001);

class RecordingClient : public IPipelineClient {
 public:
  // One entry per call: "<op> <channels hex> <other>", where <other> is the
  // name of the client passed as `from` ("-" for none) or the zeroOthers
  // value.
  explicit RecordingClient(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

  BaseInterface* GetInterface(Interface_ID id) override {
    if (id == kRecordingClientID || id == kPipelineClientInterfaceID) return this;
    return IPipelineClient::GetInterface(id);
  }
  Interface_ID GetID() override { return kRecordingClientID; }

  void ShallowCopy(IPipelineClient* from, DWORD channels) override { Record("ShallowCopy", channels, NameOf(from)); }
  void DeepCopy(IPipelineClient* from, DWORD channels) override { Record("DeepCopy", channels, NameOf(from)); }
  void NewAndCopyChannels(DWORD channels) override { Record("NewAndCopyChannels", channels, "-"); }
  void FreeChannels(DWORD channels, int zeroOthers) override {
    Record("FreeChannels", channels, std::to_string(zeroOthers));
  }
  void ZeroChannels(DWORD channels) override { Record("ZeroChannels", channels, "-"); }
  void AppendAllChannels(IPipelineClient* from) override { Record("AppendAllChannels", 0, NameOf(from)); }

  const std::string& Name() const { return name_; }

 private:
  static std::string NameOf(IPipelineClient* c) {
    auto* r = dynamic_cast<RecordingClient*>(c);
    return r != nullptr ? r->name_ : "-";
  }
  void Record(const char* op, DWORD channels, const std::string& other) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", channels);
    log_->push_back(name_ + " " + op + " " + hex + " " + other);
  }

  std::string name_;
  std::vector<std::string>* log_;
};

// A display interface that records which display it was told to copy from.
class RecordingDisplay : public VornGraphics::IMeshInternal {
 public:
  explicit RecordingDisplay(Mesh* mesh) : IMeshInternal(mesh) {}
  void ShallowCopy(IMesh_IMNMeshInternalCommon& from) override { shallowFrom.push_back(&from); }
  void DeepCopy(IMesh_IMNMeshInternalCommon& from) override { deepFrom.push_back(&from); }
  void InvalidateTopoCache() override {
    ++topoInvalidations;
    IMeshInternal::InvalidateTopoCache();
  }

  std::vector<IMesh_IMNMeshInternalCommon*> shallowFrom;
  std::vector<IMesh_IMNMeshInternalCommon*> deepFrom;
  int topoInvalidations = 0;
};

class CountingDisplayObject : public LegacyDisplayObject {
 public:
  explicit CountingDisplayObject(int* releases) : releases_(releases) {}
  void Release() override { ++*releases_; }

 private:
  int* releases_;
};

}  // namespace vorn_test
