#pragma once
// The adapters through which the concern folders see the data module (DMClt*Context.cpp)
// are its children: one of each per data module, made on first use, freed with it.
#include <QObject>

// The data module's adapter of that type: the child made before, else a new one (its
// constructor makes it a child of `owner`, the data module as an object).
template <class Adapter, class Module>
Adapter& ContextAdapterOf(QObject& owner, Module& dm) {
  for (QObject* child : owner.children())
    if (auto* adapter = dynamic_cast<Adapter*>(child)) return *adapter;
  return *new Adapter(dm);
}

// The same where the data module's type is known in full.
template <class Adapter, class Module>
Adapter& ContextAdapterOf(Module& dm) {
  return ContextAdapterOf<Adapter>(static_cast<QObject&>(dm), dm);
}
