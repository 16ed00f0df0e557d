/*
 * Maps an effect id to a newly allocated panel, passing the same owner, dialog, item, image and
 * sample to whichever constructor the id selects. Several ids share a class and differ only in
 * trailing arguments, such as an operation number or a picture list. The brightness and contrast
 * family and the texturize panel need one more call after construction, made before the panel is
 * handed back. The id is stamped on the panel last, and an id without a case gives null.
 */
#include "operations/panels/EffectPanels.h"

// ---- The panels by effect id ----------------------------------------------------------

OperationPanel* CreateEffectPanel(int effectId, OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                  ImageDescriptorRecord* image, const ShortRect& sample)
{
    // Each list is passed as a bare pointer, so the count given beside it in the switch must match
    // its length. Static storage keeps the arrays valid after the function returns. The ids cannot
    // be computed from the first one: this list jumps from 20106 to 20115.
    static const uint16_t kPaper[9] = {20104, 20105, 20106, 20115, 20116, 20117, 20118, 20119, 20120};
    static const uint16_t kManMade[9] = {20121, 20122, 20123, 20124, 20125, 20126, 20127, 20128, 20129};
    static const uint16_t kNatural[9] = {20130, 20131, 20132, 20133, 20134, 20135, 20136, 20137, 20138};
    // Repeats the first three ids of kPaper for effect 39, which is given a count of 3.
    static const uint16_t kTrio[3] = {20104, 20105, 20106};
    OperationPanel* panel = nullptr;
    switch (effectId) {
    case 0:
    case 41:
    case 44: {
        // The common base pointer lets the three variants share the call after the branches.
        BrightnessContrastPanel* p = nullptr;
        if (effectId == 0)
            p = new BrightnessContrastPanel(owner, dialog, item, image, sample);
        else if (effectId == 41)
            p = new ContrastPanel(owner, dialog, item, image, sample);
        else
            p = new BrightnessPanel(owner, dialog, item, image, sample);
        // Made once the whole object exists, so whatever a derived constructor sets is already in
        // place. A call from the base constructor would run before the derived constructor's body.
        p->RecomputeCells();
        panel = p;
        break;
    }
    case 1:
        panel = new ColorBalancePanel(owner, dialog, item, image, sample);
        break;
    case 2:
        panel = new InvertPanel(owner, dialog, item, image, sample);
        break;
    case 3:
        panel = new TentCurvePanel(owner, dialog, item, image, sample);
        break;
    case 4:
        panel = new PosterizePanel(owner, dialog, item, image, sample);
        break;
    case 7:
        panel = new BrownTonePanel(owner, dialog, item, image, sample);
        break;
    case 8:
        panel = new EmbossAnglePanel(owner, dialog, item, image, sample);
        break;
    case 9:
        panel = new MosaicPanel(owner, dialog, item, image, sample);
        break;
    case 10:
        panel = new Command32813Panel(owner, dialog, item, image, sample);
        break;
    case 11:
        panel = new ZigzagPanel(owner, dialog, item, image, sample);
        break;
    case 12:
        panel = new Command32865Panel(owner, dialog, item, image, sample);
        break;
    case 13:
        panel = new EdgesPanel(owner, dialog, item, image, sample);
        break;
    case 14:
        panel = new Command33190Panel(owner, dialog, item, image, sample);
        break;
    case 17:
        panel = new Command32834Panel(owner, dialog, item, image, sample);
        break;
    case 18:
        panel = new MoireCleanupPanel(owner, dialog, item, image, sample);
        break;
    case 19:
        panel = new FlipHorizontalPanel(owner, dialog, item, image, sample);
        break;
    case 20:
        panel = new FlipVerticalPanel(owner, dialog, item, image, sample);
        break;
    case 21:
        panel = new RotatePanel(owner, dialog, item, image, sample);
        break;
    case 42:
        panel = new CellRotatePanel(owner, dialog, item, image, sample);
        break;
    case 43:
        panel = new CellShufflePanel(owner, dialog, item, image, sample);
        break;
    // The cases are not in numeric order: 5 and 6 follow 43. Ids 15, 16, 22 and 23 have no case
    // and end in the default.
    case 5:
        panel = new BlurPanel(owner, dialog, item, image, sample);
        break;
    case 6:
        panel = new SharpenPanel(owner, dialog, item, image, sample);
        break;
    case 24:
        panel = new TintPanel(owner, dialog, item, image, sample);
        break;
    case 25:
        panel = new ToneCurvePanel(owner, dialog, item, image, sample);
        break;
    case 26:
        panel = new SoftenPanel(owner, dialog, item, image, sample);
        break;
    case 27: {
        auto* p = new TexturizePanel(owner, dialog, item, image, sample);
        // The pointer keeps its concrete type until LoadTexture has been called, and only then
        // becomes a plain OperationPanel pointer.
        p->LoadTexture(FirstTexturizePicture());
        panel = p;
        break;
    }
    case 28:
        // The count 9 covers the values 4 to 64; the three zeros after them only fill the list up
        // to twelve entries.
        panel = new ValueListPanel(owner, dialog, item, image, sample, 33176, 9,
                                   {4, 8, 16, 24, 32, 40, 48, 56, 64, 0, 0, 0});
        break;
    case 29:
        // Effects 29, 30, 36 and 37 use this one class and differ only in the number passed last.
        panel = new SixVariantPanel(owner, dialog, item, image, sample, 33180);
        break;
    case 30:
        panel = new SixVariantPanel(owner, dialog, item, image, sample, 33181);
        break;
    case 31:
        panel = new SoftenFinePanel(owner, dialog, item, image, sample);
        break;
    case 32:
        // Zero is a real value here: the count 3 covers 0, 1 and 2, so a zero cannot serve as the
        // end mark of a list.
        panel = new ValueListPanel(owner, dialog, item, image, sample, 33184, 3, {0, 1, 2});
        break;
    case 33:
        panel = new EmbossedTexturePanel(owner, dialog, item, image, sample);
        break;
    case 34:
        panel = new DistortionPanel(owner, dialog, item, image, sample, 33187);
        break;
    case 35:
        panel = new Command33353Panel(owner, dialog, item, image, sample);
        break;
    case 36:
        panel = new SixVariantPanel(owner, dialog, item, image, sample, 33189);
        break;
    case 37:
        panel = new SixVariantPanel(owner, dialog, item, image, sample, 33192);
        break;
    case 38:
        panel = new DistortionPanel(owner, dialog, item, image, sample, 33193);
        break;
    case 39:
        panel = new TexturePicturePanel(owner, dialog, item, image, sample, 3, kTrio);
        break;
    case 40:
        panel = new MotionBlurPanel(owner, dialog, item, image, sample);
        break;
    case 45:
        panel = new TexturePicturePanel(owner, dialog, item, image, sample, 9, kPaper);
        break;
    case 46:
        panel = new TexturePicturePanel(owner, dialog, item, image, sample, 9, kManMade);
        break;
    case 47:
        panel = new TexturePicturePanel(owner, dialog, item, image, sample, 9, kNatural);
        break;
    default:
        // Leaves before the stamp below, which would write through a null pointer. Callers have to
        // be ready for null.
        return nullptr;
    }
    // Keeps panels of one class apart: effects 45, 46 and 47 are all TexturePicturePanel objects.
    // The constructors, RecomputeCells and LoadTexture run before this line, so they cannot rely
    // on the id set here.
    panel->effectId = effectId;
    return panel;
}
