// Test double of a plug-in's face-data channel: it really holds one int per
// face, so tests can check that the values follow the mesh's faces, and it
// records every call (by name) in a log that outlives the channel.
#pragma once

#include <string>
#include <vector>

#include "face_data.h"

namespace vorn_test {

class RecordingFaceDataChannel : public IFaceDataChannel {
 public:
  // A channel of kind `id` holding `values`; its calls go to `log` as
  // "<name> <operation> <arguments>". Clones are named "<name>+".
  RecordingFaceDataChannel(Class_ID id, std::string name, std::vector<std::string>* log, std::vector<int> values = {})
      : values(std::move(values)), id_(id), name_(std::move(name)), log_(log) {}

  Class_ID GetChannelID() const override { return id_; }
  DWORD NumFaces() const override { return static_cast<DWORD>(values.size()); }
  void Destroy() override {
    Log("Destroy");
    delete this;
  }
  BOOL FacesCreated(DWORD at, DWORD num) override {
    Log("FacesCreated " + std::to_string(at) + " " + std::to_string(num));
    if (fail || at > values.size()) return FALSE;
    values.insert(values.begin() + at, num, kNewValue);
    return TRUE;
  }
  BOOL FacesDeleted(DWORD from, DWORD num) override {
    Log("FacesDeleted " + std::to_string(from) + " " + std::to_string(num));
    if (fail || from > values.size() || num > values.size() - from) return FALSE;
    values.erase(values.begin() + from, values.begin() + from + num);
    return TRUE;
  }
  BOOL DeleteFaceSet(const BitArray& set) override {
    Log("DeleteFaceSet " + std::to_string(set.NumberSet()));
    if (fail) return FALSE;
    std::vector<int> kept;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!set[static_cast<int>(i)]) kept.push_back(values[i]);
    }
    values = std::move(kept);
    return TRUE;
  }
  BOOL RemoveAllFaces() override {
    Log("RemoveAllFaces");
    if (fail) return FALSE;
    values.clear();
    return TRUE;
  }
  BOOL CopyFace(DWORD from, DWORD to) override {
    Log("CopyFace " + std::to_string(from) + " " + std::to_string(to));
    if (fail || from >= values.size() || to >= values.size()) return FALSE;
    values[to] = values[from];
    return TRUE;
  }
  IFaceDataChannel* CloneChannel() override {
    Log("CloneChannel");
    if (refuseClone) return nullptr;
    const Class_ID cloneId = cloneId_ == Class_ID() ? id_ : cloneId_;
    return new RecordingFaceDataChannel(cloneId, name_ + "+", log_, values);
  }
  bool AppendChannel(const IFaceDataChannel* other) override {
    auto* o = dynamic_cast<const RecordingFaceDataChannel*>(other);
    Log("AppendChannel " + (o != nullptr ? o->name_ : std::string("?")));
    if (fail || o == nullptr) return false;
    const std::vector<int> add = o->values;  // `other` may be this channel
    values.insert(values.end(), add.begin(), add.end());
    return true;
  }

  const std::string& Name() const { return name_; }
  // Makes the clones of this channel report `id` (a plug-in bug, for the
  // managers' handling of a refused clone).
  void SetCloneId(Class_ID id) { cloneId_ = id; }

  // The value of a face a channel creates.
  static constexpr int kNewValue = -1;
  std::vector<int> values;
  // Every changing call answers failure.
  bool fail = false;
  // CloneChannel answers null.
  bool refuseClone = false;

 private:
  void Log(const std::string& what) { log_->push_back(name_ + " " + what); }

  Class_ID id_;
  Class_ID cloneId_;
  std::string name_;
  std::vector<std::string>* log_;
};

// The channels of `mgr` in order, as the recording double.
inline std::vector<RecordingFaceDataChannel*> ChannelsOf(const IFaceDataMgr& mgr) {
  struct Collect : IFaceDataChannelsEnumCallBack {
    BOOL Proc(IFaceDataChannel* channel, void* data) override {
      static_cast<std::vector<RecordingFaceDataChannel*>*>(data)->push_back(
          dynamic_cast<RecordingFaceDataChannel*>(channel));
      return TRUE;
    }
  } collect;
  std::vector<RecordingFaceDataChannel*> out;
  mgr.EnumFaceDataChans(collect, &out);
  return out;
}

}  // namespace vorn_test
