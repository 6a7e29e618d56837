// Web process extension loaded only under WebDriver (--automation): gives the page
// window.__pennoxCollect(), a full synchronous garbage collection, so that the memory benchmark
// can tell garbage the engine has not yet collected from memory the page keeps, and
// window.__pennoxHeapStats(), the collector's count of what its heap holds.
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

// Exported by JavaScriptCore but in no public header.
extern void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
extern JSObjectRef JSGetMemoryUsageStatistics(JSContextRef ctx);

static JSValueRef collect(JSContextRef ctx, JSObjectRef function, JSObjectRef self, size_t argc,
                          const JSValueRef argv[], JSValueRef* exception) {
  (void)function, (void)self, (void)argc, (void)argv, (void)exception;
  JSSynchronousGarbageCollectForDebugging(ctx);
  return JSValueMakeUndefined(ctx);
}

// The collector's own count of what it holds: heap size, extra memory its objects report, and the
// number of live objects of each type.
static JSValueRef heap_stats(JSContextRef ctx, JSObjectRef function, JSObjectRef self, size_t argc,
                             const JSValueRef argv[], JSValueRef* exception) {
  (void)function, (void)self, (void)argc, (void)argv, (void)exception;
  return JSGetMemoryUsageStatistics(ctx);
}

static void define(JSContextRef ctx, const char* name, JSObjectCallAsFunctionCallback callback) {
  JSStringRef js_name = JSStringCreateWithUTF8CString(name);
  JSObjectRef fn = JSObjectMakeFunctionWithCallback(ctx, js_name, callback);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), js_name, fn, kJSPropertyAttributeDontEnum,
                      NULL);
  JSStringRelease(js_name);
}

static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page,
                                     WebKitFrame* frame, gpointer data) {
  (void)page, (void)data;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The C API is the only way to the context the collection call takes.
  JSGlobalContextRef ctx = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  define(ctx, "__pennoxCollect", collect);
  define(ctx, "__pennoxHeapStats", heap_stats);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  (void)extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), NULL);
}
