// The mesh validator's identity and the state the mesh sets.
#include "mesh_validator.h"

namespace MeshDiagnostics {

IMeshValidatorBase::~IMeshValidatorBase() = default;

void IMeshValidatorBase::ClearErrors() {
  // The error lists and the fix record are filled by the search and the
  // repair; what remains to reset here is the abstract.
  errorAbstract_ = L"---";
}

IMeshValidator::IMeshValidator(Mesh* mesh) : mesh_(mesh) {}

IMeshValidator::~IMeshValidator() = default;

BaseInterface* IMeshValidator::GetInterface(Interface_ID id) {
  if (id == MESH_VALIDATOR_INTERFACE_ID) return static_cast<BaseInterface*>(this);
  return BaseInterface::GetInterface(id);
}

IMeshValidator* IMeshValidator::FromInterface(BaseInterface* bi) { return dynamic_cast<IMeshValidator*>(bi); }

}  // namespace MeshDiagnostics
