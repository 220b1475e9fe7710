// An automation object of a test's own: IUnknown and IDispatch answered
// once here; a test object says what its members do (Call, with the
// arguments in call order) and may count itself alive.
#ifndef TESTS_PLATFORM_APPFRAME_WTEST_DISPATCH_H
#define TESTS_PLATFORM_APPFRAME_WTEST_DISPATCH_H

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <vector>

class WtDispatch : public IDispatch {
public:
  explicit WtDispatch(int *live = nullptr) : live_(live) {
    if (live_)
      ++*live_;
  }
  virtual ~WtDispatch() {
    if (live_)
      --*live_;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (!left)
      delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *p, VARIANT *result, EXCEPINFO *ei,
                                   UINT *) override {
    std::vector<VARIANTARG *> args;
    for (UINT i = p ? p->cArgs : 0; i-- > 0;)
      args.push_back(&p->rgvarg[i]);
    return Call(id, args, result, ei);
  }
  virtual HRESULT Call(DISPID id, std::vector<VARIANTARG *> &args, VARIANT *result, EXCEPINFO *ei) = 0;

private:
  ULONG refs_ = 1;
  int *live_;
};

#endif
