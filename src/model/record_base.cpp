#include "model/record_base.h"

namespace {
// Every record starts with two int32, so a tagged element takes at least its
// two-byte tag and eight bytes.
constexpr std::size_t kMinTaggedElement = 10;
}  // namespace

void SerializeTaggedList(CArchive& ar, OwningList<CObject>& list,
                         std::initializer_list<const CRuntimeClass*> allowed)
{
    if (ar.IsStoring()) {
        ar.WriteCollectionCount(list.size());
        for (auto& obj : list) ar.WriteObject(obj.get());
        return;
    }
    const std::size_t n = ar.ReadCollectionCount(kMinTaggedElement);
    for (std::size_t i = 0; i < n && !ar.Failed(); ++i) {
        std::unique_ptr<CObject> obj = ar.ReadObject(allowed);
        if (!obj || ar.Failed()) break;
        list.push_back(std::move(obj));
    }
}
