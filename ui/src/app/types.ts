export type { AppView, HoverPreview, ShowToast, Toast, ToastKind } from "../common/types";
