// The validator of a mesh: finds broken mesh data, describes it and repairs
// it. The mesh only creates it (through its interface list, under
// MESH_VALIDATOR_INTERFACE_ID), marks it clean when the mesh is initialised
// and stale when the mesh's topology changes; the host drives validation and
// repair.
#pragma once

#include "interface_ids.h"
#include "interfaces.h"
#include "wstr.h"

class Mesh;

namespace MeshDiagnostics {

// The validation state shared by validators.
class IMeshValidatorBase {
 public:
  // Validated, with an empty abstract.
  IMeshValidatorBase() = default;
  virtual ~IMeshValidatorBase();

  // Marks the data validated, so that the next level-1 validation reports
  // success at once without looking at the mesh.
  void Clear() noexcept { validated_ = true; }
  // Forgets the errors found and repaired so far; the abstract reads "---".
  void ClearErrors();
  // Marks the data stale, so that the next validation examines the mesh.
  void Invalidate() noexcept { validated_ = false; }

  // The validated flag.
  bool IsValid() const noexcept { return validated_; }
  // Copies the error abstract into `out`.
  void GetErrorAbstract(WStr& out) const { out = errorAbstract_; }

 private:
  WStr errorAbstract_;
  bool validated_ = true;
};

// The validator of one mesh. It has two parts: the validation state and the
// interface; the mesh's interface list holds the interface part, and
// DeleteInterface on it destroys the whole validator.
class IMeshValidator : public IMeshValidatorBase, public BaseInterface {
 public:
  // Binds the validator to `mesh` (not owned; may be null).
  explicit IMeshValidator(Mesh* mesh);
  ~IMeshValidator() override;
  IMeshValidator(const IMeshValidator&) = delete;
  IMeshValidator& operator=(const IMeshValidator&) = delete;

  // The interface part for MESH_VALIDATOR_INTERFACE_ID; the base answer
  // otherwise.
  BaseInterface* GetInterface(Interface_ID id) override;
  Interface_ID GetID() override { return MESH_VALIDATOR_INTERFACE_ID; }
  // Destroys the whole validator.
  void DeleteInterface() override { delete this; }
  // Forgets the mesh without destroying anything.
  void DisposeInterface() noexcept { mesh_ = nullptr; }

  // The mesh validated; null after DisposeInterface.
  Mesh* GetMesh() const noexcept { return mesh_; }

  // The validator whose interface part `bi` is; null when `bi` is null or
  // not a validator's interface part.
  static IMeshValidator* FromInterface(BaseInterface* bi);

 private:
  Mesh* mesh_ = nullptr;
};

}  // namespace MeshDiagnostics
