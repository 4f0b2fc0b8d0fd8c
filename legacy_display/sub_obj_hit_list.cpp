#include "sub_obj_hit_list.h"

// The block list: a doubly linked ring of blocks through a sentinel node,
// with a count of blocks. The sentinel holds no block, so an empty list costs
// no record storage; IsEmpty and begin read only the count and the first node.
struct SubObjHitList::BlockList : public VornHeapOperators {
  struct Link {
    Link* prev;
    Link* next;
  };
  struct Node : public Link, public VornHeapOperators {
    MeshSubHitBlock block;  // slots left uninitialised until written
  };

  Link head{};
  int count = 0;

  BlockList() { head.prev = head.next = &head; }
  ~BlockList() { FreeAll(); }

  MeshSubHitBlock* First() { return count == 0 ? nullptr : &static_cast<Node*>(head.next)->block; }
  MeshSubHitBlock* Last() { return count == 0 ? nullptr : &static_cast<Node*>(head.prev)->block; }

  // Appends a new empty block. The node is allocated before anything is
  // linked, so a failure leaves the list as it was.
  MeshSubHitBlock* Append() {
    Node* n = new Node;
    n->block.next = nullptr;
    n->block.count = 0;
    MeshSubHitBlock* last = Last();
    n->prev = head.prev;
    n->next = &head;
    head.prev->next = n;
    head.prev = n;
    ++count;
    if (last != nullptr) last->next = &n->block;
    return &n->block;
  }

  void FreeAll() {
    Link* l = head.next;
    while (l != &head) {
      Link* next = l->next;
      delete static_cast<Node*>(l);
      l = next;
    }
    head.prev = head.next = &head;
    count = 0;
  }
};

SubObjHitList::SubObjHitList() : blocks_(new BlockList) {}

SubObjHitList::~SubObjHitList() { delete blocks_; }

void SubObjHitList::AddHit(DWORD dist, int index, int type) {
  MeshSubHitBlock* block = blocks_->Last();
  if (block == nullptr || block->count == kMeshSubHitBlockSize) block = blocks_->Append();
  block->recs[block->count] = MeshSubHitRec(dist, index, type);
  ++block->count;
}

void SubObjHitList::Reserve(ULONG64 /*count*/) {}

void SubObjHitList::Clear() { blocks_->FreeAll(); }

bool SubObjHitList::IsEmpty() const { return blocks_->count == 0; }

MeshSubHitRec::Iterator SubObjHitList::begin() {
  MeshSubHitBlock* first = blocks_->First();
  if (first == nullptr) return end();
  return MeshSubHitRec::Iterator(first, 0);
}
