// A view made from a dialog template: the template's controls fill the
// view, their commands go through the view's routing, and the first update
// fills them from the members (data exchange).
#pragma once

#include "platform/framework/View.h"

class CFormView : public CView {
    VL_RUNTIME_CLASS(CFormView, CView)
public:
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC*) override {}
    // Tab, arrows and mnemonics move between the form's controls.
    BOOL PreTranslateMessage(MSG* msg) override;
    UINT GetTemplateId() const { return m_nIDTemplate; }

protected:
    explicit CFormView(UINT idTemplate) : m_nIDTemplate(idTemplate) {}
    explicit CFormView(LPCSTR templateName);
    // The dialog manager paints the form.
    void OnPaint() override;
    LPCSTR TemplateName() const;

    UINT m_nIDTemplate = 0;
    CString m_strTemplateName;
};
