// The toolbar button and the context-menu entry hand the selected text, or
// the whole page when nothing is selected, to the reader through the native
// host. The button and menu texts and the pictures come from the host, which
// reads them from the entries setup wrote; the built-in ones stand until then.
"use strict";

const api = globalThis.browser ?? globalThis.chrome;
const HOST = "velmarok.tavrinex.reader";
const MENU = "tavrinex-read";
const DEFAULT_MENU_TEXT = "Прочитать текст с помощью программы Tavrinex";
const TITLE = "Tavrinex";

// Runs in the page: the selection (also inside a text field), else the page.
function grabText() {
  const field = document.activeElement;
  let text = String(getSelection());
  if (!text && field && typeof field.selectionStart === "number" && field.value)
    text = field.value.substring(field.selectionStart, field.selectionEnd);
  const about = { url: location.href, title: document.title };
  if (text.trim()) return { action: "selection", text, ...about };
  return { action: "page", html: document.documentElement.outerHTML, ...about };
}

function notify(message) {
  api.notifications.create({ type: "basic", iconUrl: "1.png", title: TITLE, message });
}

async function picture(base64) {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext("2d");
  context.drawImage(bitmap, 0, 0);
  return { [bitmap.width]: context.getImageData(0, 0, bitmap.width, bitmap.height) };
}

// The normal or the hot picture: the key store's when the host gave one.
async function showPicture(hot) {
  try {
    const { icon, hotIcon } = await api.storage.session.get(["icon", "hotIcon"]);
    const data = hot ? hotIcon : icon;
    if (data) return await api.action.setIcon({ imageData: await picture(data) });
  } catch (e) {
    // the built-in pictures below
  }
  await api.action.setIcon({ path: { 32: hot ? "1h.png" : "1.png" } }).catch(() => {});
}

async function setUp() {
  await api.contextMenus.removeAll();
  api.contextMenus.create({ id: MENU, title: DEFAULT_MENU_TEXT, contexts: ["page", "selection"] });
  let labels;
  try {
    labels = await api.runtime.sendNativeMessage(HOST, { action: "labels" });
  } catch (e) {
    return; // no host registered yet: the built-in texts stay
  }
  if (!labels || !labels.ok) return;
  if (labels.buttonText) api.action.setTitle({ title: labels.buttonText });
  if (labels.menuText) api.contextMenus.update(MENU, { title: labels.menuText });
  await api.storage.session.set({ icon: labels.icon ?? "", hotIcon: labels.hotIcon ?? "" });
  if (labels.icon) await showPicture(false);
}

// The page's answer to grabText. The page's own process may learn of the
// access a click grants a moment after the click (on a busy machine): a
// refusal is tried again a few times before it counts.
async function grabFrom(tab, frameId) {
  for (let attempt = 1; ; ++attempt) {
    try {
      const [injection] = await api.scripting.executeScript({
        target: { tabId: tab.id, frameIds: [frameId] },
        func: grabText,
      });
      return injection.result;
    } catch (e) {
      if (attempt === 4) throw e;
      await new Promise((resolve) => setTimeout(resolve, 250 * attempt));
    }
  }
}

async function readFrom(tab, frameId, menuSelection) {
  let message;
  try {
    message = await grabFrom(tab, frameId);
  } catch (e) {
    // Pages the add-in may not read (the browser's own): the menu's text still serves.
    if (!menuSelection) return notify("Текст этой страницы недоступен расширению.");
    message = { action: "selection", text: menuSelection, url: tab.url ?? "", title: tab.title ?? "" };
  }
  await showPicture(true);
  try {
    const answer = await api.runtime.sendNativeMessage(HOST, message);
    if (!answer || !answer.ok) notify(answer?.error ?? "Программа Tavrinex не ответила.");
  } catch (e) {
    notify("Программа Tavrinex не установлена для этого браузера: запустите её установку. (" +
      e.message + ")");
  } finally {
    await showPicture(false);
  }
}

api.runtime.onInstalled.addListener(setUp);
api.runtime.onStartup.addListener(setUp);
api.action.onClicked.addListener((tab) => readFrom(tab, 0));
api.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === MENU) readFrom(tab, info.frameId ?? 0, info.selectionText);
});
