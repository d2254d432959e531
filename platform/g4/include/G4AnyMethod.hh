// A member function of any class with no or one argument, callable with the
// argument as text (read as operator>> reads its type).
#pragma once

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

class G4AnyMethod {
 public:
  template <class S, class T>
  G4AnyMethod(S (T::*f)()) : fImpl(std::make_shared<Nullary<T, S (T::*)()>>(f)) {}
  template <class S, class T>
  G4AnyMethod(S (T::*f)() const) : fImpl(std::make_shared<Nullary<T, S (T::*)() const>>(f)) {}
  template <class S, class T, class A0>
  G4AnyMethod(S (T::*f)(A0)) : fImpl(std::make_shared<Unary<T, S (T::*)(A0), A0>>(f)) {}
  template <class S, class T, class A0>
  G4AnyMethod(S (T::*f)(A0) const) : fImpl(std::make_shared<Unary<T, S (T::*)(A0) const, A0>>(f)) {}

  void operator()(void* obj) const { fImpl->Call(obj, nullptr); }
  // Throws std::invalid_argument when the text does not read as the type.
  void operator()(void* obj, const std::string& a0) const { fImpl->Call(obj, &a0); }
  std::size_t NArg() const { return fImpl->NArg(); }
  const std::type_info& ArgType(std::size_t = 0) const { return fImpl->ArgType(); }

 private:
  struct Placeholder {
    virtual ~Placeholder() = default;
    virtual void Call(void* obj, const std::string* a0) const = 0;
    virtual std::size_t NArg() const = 0;
    virtual const std::type_info& ArgType() const = 0;
  };
  template <class T, class F>
  struct Nullary : Placeholder {
    explicit Nullary(F f) : fn(f) {}
    void Call(void* obj, const std::string*) const override { (static_cast<T*>(obj)->*fn)(); }
    std::size_t NArg() const override { return 0; }
    const std::type_info& ArgType() const override { return typeid(void); }
    F fn;
  };
  template <class T, class F, class A0>
  struct Unary : Placeholder {
    using Arg = std::remove_cv_t<std::remove_reference_t<A0>>;
    explicit Unary(F f) : fn(f) {}
    void Call(void* obj, const std::string* a0) const override {
      Arg value{};
      std::istringstream is(a0 ? *a0 : std::string());
      if (!(is >> value)) throw std::invalid_argument("cannot read \"" + (a0 ? *a0 : std::string()) + "\"");
      (static_cast<T*>(obj)->*fn)(value);
    }
    std::size_t NArg() const override { return 1; }
    const std::type_info& ArgType() const override { return typeid(Arg); }
    F fn;
  };
  std::shared_ptr<const Placeholder> fImpl;
};
