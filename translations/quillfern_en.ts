<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AppLog</name>
    <message>
        <source>设备没有回答：与设备的连接可能已中断。</source>
        <translation>The device did not answer: the connection to it may have been lost.</translation>
    </message>
    <message>
        <source>清空未完成：hilog 没有报告清空成功。</source>
        <translation>Not cleared: hilog did not report that the buffer was cleared.</translation>
    </message>
    <message>
        <source>⚠️ 与设备的连接已中断，日志跟踪已结束</source>
        <translation>⚠️ The connection to the device was lost; the log follow has ended</translation>
    </message>
    <message>
        <source>❌ 无法获取应用进程: %1</source>
        <translation>❌ Cannot find the app&apos;s process: %1</translation>
    </message>
    <message>
        <source>应用未运行</source>
        <translation>The app is not running</translation>
    </message>
    <message>
        <source>📌 应用进程 PID: %1</source>
        <translation>📌 App process PID: %1</translation>
    </message>
    <message>
        <source>🔄 应用已重新启动，新的 PID: %1</source>
        <translation>🔄 The app restarted, new PID: %1</translation>
    </message>
    <message>
        <source>❌ 无法运行 hilog: %1</source>
        <translation>❌ Cannot run hilog: %1</translation>
    </message>
    <message>
        <source>hilog 启动后立即退出</source>
        <translation>hilog ended right after it started</translation>
    </message>
    <message>
        <source> … [共 %1 字节]</source>
        <translation> … [%1 bytes in all]</translation>
    </message>
</context>
<context>
    <name>BugReport</name>
    <message>
        <source>[已隐去]</source>
        <translation>[removed]</translation>
    </message>
    <message>
        <source>[UDID 已隐去]</source>
        <translation>[UDID removed]</translation>
    </message>
    <message>
        <source>没有设备</source>
        <translation>no device</translation>
    </message>
    <message>
        <source>没有读取设备参数</source>
        <translation>the device&apos;s parameters were not read</translation>
    </message>
    <message>
        <source>设备没有给出 UDID</source>
        <translation>the device gave no UDID</translation>
    </message>
    <message>
        <source># Quillfern 问题报告</source>
        <translation># Quillfern bug report</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>App</translation>
    </message>
    <message>
        <source>目录中选择的版本</source>
        <translation>Version chosen in the catalogue</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>设备上的版本</source>
        <translation>Version on the device</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>系统版本</source>
        <translation>System version</translation>
    </message>
    <message>
        <source>API 级别</source>
        <translation>API level</translation>
    </message>
    <message>
        <source>应用进程 PID</source>
        <translation>App process PID</translation>
    </message>
    <message>
        <source>上次安装</source>
        <translation>Last install</translation>
    </message>
    <message>
        <source>本次会话中没有安装</source>
        <translation>none in this session</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Quillfern 版本</source>
        <translation>Quillfern version</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>已包含</source>
        <translation>included</translation>
    </message>
    <message>
        <source>缺失（%1）</source>
        <translation>missing (%1)</translation>
    </message>
    <message>
        <source>设备已断开</source>
        <translation>the device is disconnected</translation>
    </message>
    <message>
        <source>🧾 收集设备信息: %1</source>
        <translation>🧾 Gathering the device&apos;s information: %1</translation>
    </message>
    <message>
        <source>没有选择应用</source>
        <translation>no app chosen</translation>
    </message>
    <message>
        <source>📜 读取应用日志...</source>
        <translation>📜 Reading the app&apos;s log...</translation>
    </message>
    <message>
        <source>应用未运行</source>
        <translation>the app is not running</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>无法创建目录 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>❌ 问题报告保存失败: %1</source>
        <translation>❌ Could not save the bug report: %1</translation>
    </message>
    <message>
        <source>⚠️ 报告中缺少 %1: %2</source>
        <translation>⚠️ The report lacks %1: %2</translation>
    </message>
    <message>
        <source>✅ 问题报告已保存: %1</source>
        <translation>✅ Bug report saved: %1</translation>
    </message>
    <message>
        <source>无法写入 zip 文件（缺少模块 quillfern_zip）</source>
        <translation>Cannot write the zip file (module quillfern_zip is missing)</translation>
    </message>
    <message>
        <source>超时：问题报告的时限（%1 秒）已到，设备没有及时回答</source>
        <translation>Timed out: the report&apos;s time limit (%1 s) was reached before the device answered</translation>
    </message>
    <message>
        <source>超时：设备没有在 %1 秒内回答</source>
        <translation>Timed out: the device did not answer within %1 s</translation>
    </message>
    <message>
        <source>无法读取设备的 UDID（%1），应用日志可能含有它，因此没有放入报告</source>
        <translation>the device&apos;s UDID could not be read (%1); the app&apos;s log may hold it, so it was left out</translation>
    </message>
    <message>
        <source>⏹ 问题报告已取消，没有写入文件</source>
        <translation>⏹ Bug report cancelled, no file written</translation>
    </message>
    <message>
        <source>故障日志</source>
        <translation>Fault logs</translation>
    </message>
    <message>
        <source>最后一次安装之后没有故障日志。</source>
        <translation>No fault log since the last install.</translation>
    </message>
    <message>
        <source>| 文件 | 类型 | 时间 | 原因 | 错误 | 大小 | 截断 |</source>
        <translation>| File | Kind | Time | Reason | Error | Size | Cut |</translation>
    </message>
    <message>
        <source>是（只含前 %1）</source>
        <translation>yes (the first %1 only)</translation>
    </message>
    <message>
        <source>否</source>
        <translation>no</translation>
    </message>
    <message>
        <source>另有 %1 个更早的故障日志（最后一次安装之后）没有放入报告：报告最多含最新的 %2 个。</source>
        <translation>%1 older fault logs (since the last install) are not in the report: it holds the newest %2 at most.</translation>
    </message>
    <message>
        <source>无法读取设备的 UDID（%1），故障日志可能含有它，因此没有放入报告</source>
        <translation>The device&apos;s UDID could not be read (%1); the fault logs may hold it, so they are not in the report</translation>
    </message>
    <message>
        <source>🧯 读取故障日志...</source>
        <translation>🧯 Reading the fault logs...</translation>
    </message>
    <message>
        <source>无法列出故障日志：%1</source>
        <translation>The fault logs could not be listed: %1</translation>
    </message>
    <message>
        <source>设备的故障日志目录无法读取（Permission denied）</source>
        <translation>The device&apos;s fault-log folder cannot be read (Permission denied)</translation>
    </message>
</context>
<context>
    <name>BundleCheck</name>
    <message>
        <source>等待超时</source>
        <translation>the wait timed out</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>安装结果未知：%1，但 bm install 已在设备上开始，设备可能仍会完成安装。</source>
        <translation>Install result unknown: %1, but bm install had already started on the device, which may still finish the install.</translation>
    </message>
    <message>
        <source>卸载结果未知：%1，但 bm uninstall 已在设备上开始，设备可能仍会完成卸载。</source>
        <translation>Uninstall result unknown: %1, but bm uninstall had already started on the device, which may still finish the uninstall.</translation>
    </message>
    <message>
        <source>%1

%2。

请稍后在设备上查看，或再安装一次。</source>
        <translation>%1

%2.

Check the device again later, or install once more.</translation>
    </message>
    <message>
        <source>%1

%2。

请稍后在设备上查看，或再卸载一次。</source>
        <translation>%1

%2.

Check the device again later, or uninstall once more.</translation>
    </message>
    <message>
        <source>设备上现在装有 %1 %2</source>
        <translation>The device now holds %1 %2</translation>
    </message>
    <message>
        <source>设备上现在没有安装 %1</source>
        <translation>%1 is not installed on the device now</translation>
    </message>
    <message>
        <source>无法查看设备上的 %1（%2）</source>
        <translation>Could not check %1 on the device (%2)</translation>
    </message>
    <message>
        <source>输出过长</source>
        <translation>the output was too long</translation>
    </message>
</context>
<context>
    <name>CatalogueClient</name>
    <message>
        <source>服务器响应错误: %1</source>
        <translation>The server answered with an error: %1</translation>
    </message>
    <message>
        <source>认证失败: %1

请在设置中更新有效的 API Key。</source>
        <translation>Authentication failed: %1

Please enter a valid API key in the settings.</translation>
    </message>
    <message>
        <source>服务器返回的数据%1（开头: %2）</source>
        <translation>The server&apos;s data %1 (it begins: %2)</translation>
    </message>
    <message>
        <source>API Key 无效或已过期</source>
        <translation>The API key is invalid or has expired</translation>
    </message>
    <message>
        <source>配置加载失败: %1</source>
        <translation>Failed to load the configuration: %1</translation>
    </message>
    <message>
        <source>无法连接到服务器: %1</source>
        <translation>Cannot connect to the server: %1</translation>
    </message>
    <message>
        <source>版本加载失败: %1</source>
        <translation>Failed to load the versions: %1</translation>
    </message>
    <message>
        <source>版本加载失败: 服务器返回的版本数据不是 JSON 对象</source>
        <translation>Failed to load the versions: the server&apos;s version data is not a JSON object</translation>
    </message>
    <message>
        <source>🌐 获取版本信息: %1</source>
        <translation>🌐 Fetching version details: %1</translation>
    </message>
    <message>
        <source>❌ 认证失败: %1</source>
        <translation>❌ Authentication failed: %1</translation>
    </message>
    <message>
        <source>❌ 版本信息获取失败: HTTP %1</source>
        <translation>❌ Failed to fetch version details: HTTP %1</translation>
    </message>
    <message>
        <source>认证失败: %1

请用环境变量 QUILLFERN_API_KEY 给出有效的 API Key，或在窗口的设置中更新它。</source>
        <translation>Authentication failed: %1

Give a valid API key in the environment variable QUILLFERN_API_KEY, or enter it in the window&apos;s settings.</translation>
    </message>
    <message>
        <source>地址: %1</source>
        <translation>Address: %1</translation>
    </message>
    <message>
        <source>无法连接到服务器: %1%2

请检查服务器地址配置或网络连接。</source>
        <translation>Cannot connect to the server: %1%2

Please check the server address and your network connection.</translation>
    </message>
    <message>
        <source>服务器的回答无法读取: %1%2

服务器可以连接，但它返回的不是可用的目录数据，请联系服务器管理员。</source>
        <translation>The server&apos;s answer cannot be read: %1%2

The server can be reached, but what it sent is no catalogue data this program can use; please contact the server&apos;s administrator.</translation>
    </message>
    <message>
        <source>无法连接到服务器: %1%2</source>
        <translation>Cannot connect to the server: %1%2</translation>
    </message>
</context>
<context>
    <name>CatalogueFilter</name>
    <message>
        <source>正在查找… %1 个匹配，已查 %2 个版本</source>
        <translation>Searching… %1 found in %2 versions</translation>
    </message>
    <message>
        <source>%1 个匹配，已查全部 %2 个版本</source>
        <translation>%1 found in all %2 versions</translation>
    </message>
    <message>
        <source>%1 个匹配，已查前 %2 页 (%3 个版本)</source>
        <translation>%1 found in %2 pages (%3 versions)</translation>
    </message>
    <message>
        <source>%1 个匹配，已查 %2 个版本</source>
        <translation>%1 found in %2 versions</translation>
    </message>
</context>
<context>
    <name>Cli</name>
    <message>
        <source>🌐 获取应用列表: %1</source>
        <translation>🌐 Fetching the app list: %1</translation>
    </message>
    <message>
        <source>📱 已从服务器加载 %1 个应用</source>
        <translation>📱 Apps loaded from the server: %1</translation>
    </message>
    <message>
        <source>❌ 服务器连接失败: %1</source>
        <translation>❌ Server connection failed: %1</translation>
    </message>
    <message>
        <source>配置加载失败: &apos;apps&apos;</source>
        <translation>Failed to load the configuration: &apos;apps&apos;</translation>
    </message>
    <message>
        <source>🌐 正在加载第 %1 页版本列表</source>
        <translation>🌐 Loading page %1 of the version list</translation>
    </message>
    <message>
        <source>❌ 版本加载失败: %1</source>
        <translation>❌ Failed to load the versions: %1</translation>
    </message>
    <message>
        <source>📦 已加载第 %1 页，共 %2 个版本 (总计 %3/%4)</source>
        <translation>📦 Page %1 loaded, versions on it: %2 (%3/%4 in all)</translation>
    </message>
    <message>
        <source>🔗 连接网络设备 %1...</source>
        <translation>🔗 Connecting network device %1...</translation>
    </message>
    <message>
        <source>❌ 连接网络设备失败: %1（hdc：%2）</source>
        <translation>❌ Could not connect network device %1 (hdc: %2)</translation>
    </message>
    <message>
        <source>ℹ️ 网络设备 %1 已经连接</source>
        <translation>ℹ️ Network device %1 is already connected</translation>
    </message>
    <message>
        <source>✅ 已连接网络设备 %1</source>
        <translation>✅ Connected network device %1</translation>
    </message>
    <message>
        <source>🔌 已断开网络设备 %1</source>
        <translation>🔌 Disconnected network device %1</translation>
    </message>
    <message>
        <source>ℹ️ 网络设备 %1 没有连接（hdc：%2）</source>
        <translation>ℹ️ Network device %1 was not connected (hdc: %2)</translation>
    </message>
    <message>
        <source>%1失败: %2</source>
        <translation>%1 failed: %2</translation>
    </message>
    <message>
        <source>应用安装完成但验证失败。</source>
        <translation>The app was installed, but verification failed.</translation>
    </message>
    <message>
        <source>应用安装完成但验证失败，请在设备上手动检查</source>
        <translation>The app was installed, but verification failed; please check it on the device</translation>
    </message>
    <message>
        <source>📱 获取设备UDID...</source>
        <translation>📱 Getting the device UDID...</translation>
    </message>
    <message>
        <source>获取UDID失败: %1</source>
        <translation>Failed to get the UDID: %1</translation>
    </message>
    <message>
        <source>⚠️ 未获取到UDID</source>
        <translation>⚠️ No UDID received</translation>
    </message>
    <message>
        <source>未获取到设备UDID，请确认设备已连接并完成 HDC 授权</source>
        <translation>No device UDID received; make sure the device is connected and HDC is authorized</translation>
    </message>
    <message>
        <source>🆔 设备UDID: %1</source>
        <translation>🆔 Device UDID: %1</translation>
    </message>
    <message>
        <source>🗑️ 卸载应用: %1</source>
        <translation>🗑️ Uninstalling app: %1</translation>
    </message>
    <message>
        <source>✅ 卸载成功</source>
        <translation>✅ Uninstalled</translation>
    </message>
    <message>
        <source>❌ 卸载失败: %1</source>
        <translation>❌ Uninstall failed: %1</translation>
    </message>
    <message>
        <source>📱 %1: %2</source>
        <translation>📱 %1: %2</translation>
    </message>
    <message>
        <source>应用未运行: %1（设备 %2）</source>
        <translation>The app is not running: %1 (device %2)</translation>
    </message>
    <message>
        <source>无法获取应用进程: %1</source>
        <translation>Cannot find the app&apos;s process: %1</translation>
    </message>
    <message>
        <source>无法读取应用日志: %1</source>
        <translation>Cannot read the app&apos;s log: %1</translation>
    </message>
    <message>
        <source>与设备的连接已中断: %1</source>
        <translation>The connection to the device was lost: %1</translation>
    </message>
    <message>
        <source>日志跟踪失败: %1</source>
        <translation>The log follow failed: %1</translation>
    </message>
    <message>
        <source>⚠️ 没有可用的设备，报告中不含设备信息</source>
        <translation>⚠️ No usable device: the report holds no device information</translation>
    </message>
    <message>
        <source>目录中没有 ID 为 %1 的应用</source>
        <translation>the catalogue has no app with id %1</translation>
    </message>
    <message>
        <source>应用 %1 没有任何版本</source>
        <translation>app %1 has no versions</translation>
    </message>
    <message>
        <source>应用 %1 没有 ID 为 %2 的版本</source>
        <translation>app %1 has no version with id %2</translation>
    </message>
    <message>
        <source>已中断</source>
        <translation>interrupted</translation>
    </message>
    <message>
        <source>没有目录服务地址：请用 --server URL 给出，或在窗口的设置中填写</source>
        <translation>no catalogue address: give --server URL, or set it in the window&apos;s settings</translation>
    </message>
    <message>
        <source>--hdc-server 需要 HOST:PORT 形式的地址，而不是“%1”</source>
        <translation>--hdc-server needs HOST:PORT, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>找不到 hdc：请把它放到 PATH 中、设置 OHOS_SDK_HOME，或用 --hdc PATH 指定</source>
        <translation>hdc not found: put it on the PATH, set OHOS_SDK_HOME, or give --hdc PATH</translation>
    </message>
    <message>
        <source>在 %1 找不到 hdc</source>
        <translation>hdc not found at %1</translation>
    </message>
    <message>
        <source>没有连接设备 %1（hdc 列出：%2）</source>
        <translation>no device %1 is attached (hdc lists: %2)</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>没有可用的设备</source>
        <translation>no usable device</translation>
    </message>
    <message>
        <source>没有可用的设备：请连接一台设备，并在设备上确认调试授权提示</source>
        <translation>no usable device: connect one and accept its debugging prompt</translation>
    </message>
    <message>
        <source>已连接 %1 台设备（%2）：请用 --device KEY 选择，或用 --all-devices 选择全部</source>
        <translation>%1 devices are connected (%2): choose with --device KEY or use --all-devices</translation>
    </message>
    <message>
        <source>已连接 %1 台设备（%2）：请用 --device KEY 选择一台</source>
        <translation>%1 devices are connected (%2): choose with --device KEY</translation>
    </message>
    <message>
        <source>VERSION_ID 必须是十进制数字，而不是“%1”</source>
        <translation>VERSION_ID must be a decimal number, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>目录服务没有给出版本 %1 的信息</source>
        <translation>the catalogue gave no information for version %1</translation>
    </message>
    <message>
        <source>connect 需要 HOST:PORT 形式的地址，而不是“%1”</source>
        <translation>connect needs HOST:PORT, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>disconnect 需要 HOST:PORT 形式的地址，而不是“%1”</source>
        <translation>disconnect needs HOST:PORT, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>未知选项：%1</source>
        <translation>unknown option: %1</translation>
    </message>
    <message>
        <source>未知命令“%1”（见 quillfern-cli --help）</source>
        <translation>unknown command &apos;%1&apos; (see quillfern-cli --help)</translation>
    </message>
    <message>
        <source>没有给出命令（见 quillfern-cli --help）</source>
        <translation>no command given (see quillfern-cli --help)</translation>
    </message>
    <message>
        <source>用法：quillfern-cli %1</source>
        <translation>usage: quillfern-cli %1</translation>
    </message>
    <message>
        <source>--%1 不适用于 %2</source>
        <translation>--%1 does not apply to %2</translation>
    </message>
    <message>
        <source>--page 需要从 1 起的页码，而不是“%1”</source>
        <translation>--page needs a page number from 1, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>--page 和 --all 不能同时使用</source>
        <translation>--page and --all cannot be used together</translation>
    </message>
    <message>
        <source>--device 和 --all-devices 不能同时使用</source>
        <translation>--device and --all-devices cannot be used together</translation>
    </message>
    <message>
        <source>%1 只接受一个 --device</source>
        <translation>%1 takes one --device</translation>
    </message>
    <message>
        <source>--level 需要用逗号分隔的级别（D、I、W、E、F），而不是“%1”</source>
        <translation>--level needs levels of D, I, W, E, F separated by commas, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>问题报告保存失败: %1</source>
        <translation>Could not save the bug report: %1</translation>
    </message>
    <message>
        <source>已中断；%1</source>
        <translation>interrupted; %1</translation>
    </message>
    <message>
        <source>启动检查未完成（已中断）</source>
        <translation>launch check not finished (interrupted)</translation>
    </message>
    <message>
        <source>--launch-check 需要 0 到 %1 之间的秒数，而不是“%2”</source>
        <translation>--launch-check needs seconds from 0 to %1, not &apos;%2&apos;</translation>
    </message>
    <message>
        <source>无法写入 JUnit 文件 %1: %2</source>
        <translation>Cannot write the JUnit file %1: %2</translation>
    </message>
    <message>
        <source>⚠️ 无法写入 JUnit 文件 %1: %2</source>
        <translation>⚠️ Cannot write the JUnit file %1: %2</translation>
    </message>
    <message>
        <source>👀 查看应用 %1 的最新版本</source>
        <translation>👀 Looking for app %1&apos;s newest version</translation>
    </message>
    <message>
        <source>👀 监视应用 %1: 每 %2 秒查看一次最新版本（Ctrl+C 结束）</source>
        <translation>👀 Watching app %1: looking for its newest version every %2 s (Ctrl+C ends it)</translation>
    </message>
    <message>
        <source>⏹️ 监视结束: 本次安装 %1 次，失败 %2 次</source>
        <translation>⏹️ Watch ended: %1 installs in this run, %2 failed</translation>
    </message>
    <message>
        <source>--interval 需要 %1 到 %2 之间的秒数，而不是“%3”</source>
        <translation>--interval needs a number of seconds from %1 to %2, not “%3”</translation>
    </message>
    <message>
        <source>--junit 需要文件路径</source>
        <translation>--junit needs a file path</translation>
    </message>
    <message>
        <source>⚠️ 网络设备 %1 已连接，但没有记住: %2</source>
        <translation>⚠️ Network device %1 is connected but not remembered: %2</translation>
    </message>
    <message>
        <source>⚠️ 网络设备 %1 没有从设置中移除，之后可能会被重新连接: %2</source>
        <translation>⚠️ Network device %1 was not removed from the settings and may be connected again later: %2</translation>
    </message>
    <message>
        <source>🧯 读取故障日志: %1（设备 %2）</source>
        <translation>🧯 Reading fault logs: %1 (device %2)</translation>
    </message>
    <message>
        <source>无法读取故障日志: %1</source>
        <translation>Cannot read the fault logs: %1</translation>
    </message>
    <message>
        <source>🧯 %1 个故障日志，其中 %2 个在最后一次安装之后</source>
        <translation>🧯 Fault logs: %1, of which %2 after the last install</translation>
    </message>
    <message>
        <source>⚠️ 设备的故障日志目录无法读取（Permission denied）</source>
        <translation>⚠️ The device&apos;s fault-log folder cannot be read (Permission denied)</translation>
    </message>
    <message>
        <source>⚠️ 另有 %1 个更早的故障日志未列出（最多列出 %2 个）</source>
        <translation>⚠️ %1 older fault logs not listed (at most %2 are)</translation>
    </message>
    <message>
        <source>📥 %1</source>
        <translation>📥 %1</translation>
    </message>
    <message>
        <source>❌ %1: %2</source>
        <translation>❌ %1: %2</translation>
    </message>
    <message>
        <source>%1 需要 APP_ID 或 --bundle NAME（二者之一）</source>
        <translation>%1 needs APP_ID or --bundle NAME (one of them)</translation>
    </message>
    <message>
        <source>--since 需要 ISO 日期时间（如 2027-01-04T21:30）或时长（如 30m、1h、2d），而不是“%1”</source>
        <translation>--since needs an ISO date-time (such as 2027-01-04T21:30) or a duration (such as 30m, 1h, 2d), not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>--pull 需要一个文件夹</source>
        <translation>--pull needs a folder</translation>
    </message>
</context>
<context>
    <name>DeviceCommands</name>
    <message>
        <source>卸载未完成：与设备的连接可能已中断，bm 没有报告卸载成功。请重新连接设备后点击“刷新”，再卸载一次。</source>
        <translation>Uninstall not finished: the connection to the device may have dropped, and bm did not report success. Reconnect the device, click “Refresh” and uninstall again.</translation>
    </message>
    <message>
        <source>卸载未完成：与设备的连接可能已中断，bm 没有报告卸载成功。请重新连接设备（quillfern-cli devices 列出 HDC 看到的设备），再卸载一次。</source>
        <translation>Uninstall not finished: the connection to the device may have dropped, and bm did not report success. Reconnect the device (quillfern-cli devices lists the devices HDC sees) and uninstall again.</translation>
    </message>
</context>
<context>
    <name>DeviceFacts</name>
    <message>
        <source>设备没有回答：与设备的连接可能已中断。</source>
        <translation>The device did not answer: the connection to it may have been lost.</translation>
    </message>
    <message>
        <source>设备没有给出全部参数</source>
        <translation>The device did not give all its parameters</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>未授权</source>
        <translation>Unauthorized</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>HDC执行失败</source>
        <translation>HDC command failed</translation>
    </message>
    <message>
        <source>设备 %1 尚未授权。

请在设备上确认 HDC 调试授权提示，然后点击“刷新”重试。</source>
        <translation>Device %1 is not authorized yet.

Accept the HDC debugging prompt on the device, then click “Refresh” to try again.</translation>
    </message>
    <message>
        <source>所选设备 %1 已断开连接。

请重新连接该设备，或点击“刷新”后选择其他设备。</source>
        <translation>The selected device %1 has disconnected.

Reconnect it, or click “Refresh” and choose another device.</translation>
    </message>
    <message>
        <source>设备 %1 尚未授权。

请在设备上确认 HDC 调试授权提示，然后重试。</source>
        <translation>Device %1 is not authorized yet.

Accept the HDC debugging prompt on the device, then try again.</translation>
    </message>
    <message>
        <source>所选设备 %1 已断开连接。

请重新连接该设备，或用 --device 选择其他设备（quillfern-cli devices 列出 HDC 看到的设备）。</source>
        <translation>The selected device %1 has disconnected.

Reconnect it, or choose another one with --device (quillfern-cli devices lists the devices HDC sees).</translation>
    </message>
    <message>
        <source>名称以“-”开头，hdc 会把它当作选项</source>
        <translation>its name starts with “-”, which hdc takes for an option</translation>
    </message>
    <message>
        <source>名称形如“设备@HDC 服务器”，无法与那台服务器上的设备区分</source>
        <translation>its name reads as “device@HDC server” and cannot be told from a device on that server</translation>
    </message>
    <message>
        <source>名称含空白，hdc 会在空白处把它拆开</source>
        <translation>its name holds blanks, where hdc splits it</translation>
    </message>
    <message>
        <source>名称含控制字符</source>
        <translation>its name holds control characters</translation>
    </message>
    <message>
        <source>无法使用：%1</source>
        <translation>unusable: %1</translation>
    </message>
    <message>
        <source>设备 %1 无法使用：%2。</source>
        <translation>Device %1 cannot be used: %2.</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
</context>
<context>
    <name>Documents</name>
    <message>
        <source>嵌套超过 %1 层</source>
        <translation>nests deeper than %1 levels</translation>
    </message>
    <message>
        <source>不是有效的 JSON</source>
        <translation>is not valid JSON</translation>
    </message>
    <message>
        <source>应用名称: %1
</source>
        <translation>App name: %1
</translation>
    </message>
    <message>
        <source>应用包名: %1
</source>
        <translation>Bundle name: %1
</translation>
    </message>
    <message>
        <source>选中版本: %1
</source>
        <translation>Selected version: %1
</translation>
    </message>
    <message>
        <source>发布日期: %1
</source>
        <translation>Release date: %1
</translation>
    </message>
    <message>
        <source>应用入口: %1
</source>
        <translation>Entry ability: %1
</translation>
    </message>
    <message>
        <source>版本描述: %1
</source>
        <translation>Description: %1
</translation>
    </message>
    <message>
        <source>
文件信息:
  HAP: %1
  HSP: %2
</source>
        <translation>
Files:
  HAP: %1
  HSP: %2
</translation>
    </message>
</context>
<context>
    <name>Downloader</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>❌ 文件信息格式错误: 期望字典，实际收到 %1</source>
        <translation>❌ Malformed file information: expected an object, got %1</translation>
    </message>
    <message>
        <source>文件信息格式错误: %1</source>
        <translation>Malformed file information: %1</translation>
    </message>
    <message>
        <source>❌ 版本信息中缺少文件信息</source>
        <translation>❌ The version details name no files</translation>
    </message>
    <message>
        <source>版本信息中缺少文件信息</source>
        <translation>The version details name no files</translation>
    </message>
    <message>
        <source>❌ HAP 和 HSP 文件名相同: %1</source>
        <translation>❌ The HAP and the HSP have the same file name: %1</translation>
    </message>
    <message>
        <source>版本信息无效：HAP 和 HSP 文件名相同（%1），无法分别保存。</source>
        <translation>Invalid version details: the HAP and the HSP have the same file name (%1) and cannot be saved separately.</translation>
    </message>
    <message>
        <source>❌ HAP 和 HSP 文件名冲突: %1, %2</source>
        <translation>❌ The HAP and HSP file names clash: %1, %2</translation>
    </message>
    <message>
        <source>版本信息无效：HAP 和 HSP 文件名冲突（%1 与 %2），其中一个是另一个下载时使用的临时文件名，无法分别保存。</source>
        <translation>Invalid version details: the HAP and HSP file names clash (%1 and %2). One is the temporary name the other is downloaded under, so they cannot be saved separately.</translation>
    </message>
    <message>
        <source>应用ID=%1, 版本ID=%2</source>
        <translation>app ID=%1, version ID=%2</translation>
    </message>
    <message>
        <source>❌ 版本列表与版本详情发布的 SHA-256 不一致: %1</source>
        <translation>❌ The version list and the version details publish different SHA-256 values: %1</translation>
    </message>
    <message>
        <source>版本信息无效：版本列表与版本详情发布的 SHA-256 不一致（%1）。

版本列表：
%2
版本详情：
%3

没有下载任何内容。请联系发布者确认这个版本的安装包。</source>
        <translation>Invalid version details: the version list and the version details publish different SHA-256 values (%1).

Version list:
%2
Version details:
%3

Nothing was downloaded. Please ask the publisher to confirm this version&apos;s packages.</translation>
    </message>
    <message>
        <source>无法创建目录 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>❌ 文件下载失败: %1</source>
        <translation>❌ File download failed: %1</translation>
    </message>
    <message>
        <source>文件下载失败: %1</source>
        <translation>File download failed: %1</translation>
    </message>
    <message>
        <source>📁 创建应用下载目录: %1</source>
        <translation>📁 Created the app download folder: %1</translation>
    </message>
    <message>
        <source>⚠️ 版本信息中的 SHA-256 (%1) 格式无效，已忽略，不做校验</source>
        <translation>⚠️ The SHA-256 in the version details (%1) is malformed; ignored, nothing is checked</translation>
    </message>
    <message>
        <source>✅ %1文件已存在: %2</source>
        <translation>✅ %1 file already present: %2</translation>
    </message>
    <message>
        <source>⚠️ %1文件与发布的 SHA-256 不符，删除后重新下载: %2</source>
        <translation>⚠️ %1 file does not match the published SHA-256; deleting it and downloading again: %2</translation>
    </message>
    <message>
        <source>📥 下载%1文件: %2</source>
        <translation>📥 Downloading %1 file: %2</translation>
    </message>
    <message>
        <source>⚠️ %1文件与发布的 SHA-256 不符，重新下载一次: %2</source>
        <translation>⚠️ %1 file does not match the published SHA-256; downloading it once more: %2</translation>
    </message>
    <message>
        <source>❌ SHA-256 校验失败: %1</source>
        <translation>❌ SHA-256 check failed: %1</translation>
    </message>
    <message>
        <source>文件校验失败：%1

发布的 SHA-256：
%2
下载得到的 SHA-256：
%3

文件已删除，没有安装任何内容。请联系发布者确认这个版本的安装包。</source>
        <translation>File check failed: %1

Published SHA-256:
%2
SHA-256 of the download:
%3

The file was deleted and nothing was installed. Please ask the publisher to confirm this version&apos;s packages.</translation>
    </message>
    <message>
        <source>📊 下载进度: %1%</source>
        <translation>📊 Download progress: %1%</translation>
    </message>
    <message>
        <source>📍 发现未完成的下载，已下载: %1 MB</source>
        <translation>📍 Found an unfinished download, %1 MB already downloaded</translation>
    </message>
    <message>
        <source>⚠️ 服务器不支持断点续传，重新开始下载</source>
        <translation>⚠️ The server cannot resume downloads; starting again from the beginning</translation>
    </message>
    <message>
        <source>⚠️ 服务器上的文件已更换，丢弃未完成的部分，从头下载新文件</source>
        <translation>⚠️ The file on the server has changed; discarding the unfinished part and downloading the new file from the beginning</translation>
    </message>
    <message>
        <source>⚠️ 服务器续传的位置与请求不符，丢弃未完成的部分并重新下载</source>
        <translation>⚠️ The server resumed at another position than requested; discarding the unfinished part and downloading again</translation>
    </message>
    <message>
        <source>⚠️ 服务器续传的是另一个文件，丢弃未完成的部分并重新下载</source>
        <translation>⚠️ The server resumed a different file; discarding the unfinished part and downloading again</translation>
    </message>
    <message>
        <source>📍 断点续传: %1 MB / %2 MB</source>
        <translation>📍 Resuming the download: %1 MB / %2 MB</translation>
    </message>
    <message>
        <source>无法读取未完成的文件 %1</source>
        <translation>Cannot read the unfinished file %1</translation>
    </message>
    <message>
        <source>❌ 下载异常: %1</source>
        <translation>❌ Download error: %1</translation>
    </message>
    <message>
        <source>❌ 下载失败: 服务器声明的长度无效 (Content-Length: %1)</source>
        <translation>❌ Download failed: the server announced an invalid length (Content-Length: %1)</translation>
    </message>
    <message>
        <source>❌ 下载失败: 服务器续传的位置不正确</source>
        <translation>❌ Download failed: the server resumed at the wrong position</translation>
    </message>
    <message>
        <source>❌ 下载失败 - 认证失败: %1</source>
        <translation>❌ Download failed - authentication failed: %1</translation>
    </message>
    <message>
        <source>❌ SHA-256 不符: %1 (发布 %2, 下载 %3)</source>
        <translation>❌ SHA-256 mismatch: %1 (published %2, downloaded %3)</translation>
    </message>
    <message>
        <source>🔒 SHA-256 校验通过: %1</source>
        <translation>🔒 SHA-256 verified: %1</translation>
    </message>
    <message>
        <source>✅ 文件下载完成: %1</source>
        <translation>✅ Download complete: %1</translation>
    </message>
    <message>
        <source>❌ 下载失败: HTTP 416</source>
        <translation>❌ Download failed: HTTP 416</translation>
    </message>
    <message>
        <source>❌ 下载失败: HTTP %1</source>
        <translation>❌ Download failed: HTTP %1</translation>
    </message>
    <message>
        <source>❌ 下载中断: %1 (%2/%3)</source>
        <translation>❌ Download interrupted: %1 (%2/%3)</translation>
    </message>
    <message>
        <source>无法移动文件 (错误码 %1)</source>
        <translation>Cannot move the file (error code %1)</translation>
    </message>
    <message>
        <source>名称为空</source>
        <translation>the name is empty</translation>
    </message>
    <message>
        <source>指向当前目录或上级目录</source>
        <translation>it names the folder itself or the one above it</translation>
    </message>
    <message>
        <source>含有斜杠或反斜杠</source>
        <translation>it holds a slash or a backslash</translation>
    </message>
    <message>
        <source>含有冒号（Qt 会把它当作资源路径，Windows 会当作驱动器）</source>
        <translation>it holds a colon (Qt takes it for a resource path, Windows for a drive)</translation>
    </message>
    <message>
        <source>以点或空格结尾（Windows 会去掉它们）</source>
        <translation>it ends in a dot or a blank (Windows drops them)</translation>
    </message>
    <message>
        <source>是 Windows 保留的设备名</source>
        <translation>it is a device name Windows reserves</translation>
    </message>
    <message>
        <source>与下载目录中的任务锁文件同名</source>
        <translation>it is the name of the job lock file in the download folder</translation>
    </message>
    <message>
        <source>应用ID“%1”不能用作下载目录名：%2</source>
        <translation>the app ID “%1” cannot name a download folder: %2</translation>
    </message>
    <message>
        <source>版本ID“%1”不能用作下载目录名：%2</source>
        <translation>the version ID “%1” cannot name a download folder: %2</translation>
    </message>
    <message>
        <source>%1 文件名“%2”不能使用：%3</source>
        <translation>the %1 file name “%2” cannot be used: %3</translation>
    </message>
    <message>
        <source>❌ 版本信息中缺少文件信息: %1</source>
        <translation>❌ The version details name no files: %1</translation>
    </message>
    <message>
        <source>版本信息中缺少文件信息

%1</source>
        <translation>The version details name no files

%1</translation>
    </message>
    <message>
        <source>❌ 版本信息无效，ID 不能用作下载目录名: %1（%2）</source>
        <translation>❌ Invalid version details, the IDs cannot name a download folder: %1 (%2)</translation>
    </message>
    <message>
        <source>版本信息无效：%1。

%2</source>
        <translation>Invalid version details: %1.

%2</translation>
    </message>
    <message>
        <source>含有 Windows 文件名不允许的字符“%1”</source>
        <translation>it holds “%1”, which no Windows file name may hold</translation>
    </message>
</context>
<context>
    <name>FaultList</name>
    <message>
        <source>最后一次安装：本程序 %1 开始的安装（开始时设备上已有的故障日志算在它之前）</source>
        <translation>Last install: this program&apos;s, begun %1 (the fault logs on the device when it began count as before it)</translation>
    </message>
    <message>
        <source>最后一次安装：设备时钟 %1（bm dump 的安装时间，与故障日志的时间同为设备时钟）</source>
        <translation>Last install: %1 by the device&apos;s clock (bm dump&apos;s install time, on the same clock as the fault logs&apos; times)</translation>
    </message>
    <message>
        <source>应用未安装在此设备上：没有可比较的安装</source>
        <translation>The app is not installed on this device: there is no install to compare with</translation>
    </message>
    <message>
        <source>设备没有给出应用的安装时间：无法标出最后一次安装之后的故障日志</source>
        <translation>The device gave no install time for the app: the fault logs after the last install cannot be marked</translation>
    </message>
    <message>
        <source>设备的时钟无法读取（date +%s%z 回答了“%1”），无法按设备时间筛选。</source>
        <translation>The device&apos;s clock cannot be read (date +%s%z answered &apos;%1&apos;): cannot filter by the device&apos;s time.</translation>
    </message>
    <message>
        <source>文件名不能用作本机文件名: %1</source>
        <translation>The name cannot be used for a file on this computer: %1</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>未复制：与设备的连接已中断</source>
        <translation>not copied: the connection to the device was lost</translation>
    </message>
    <message>
        <source>未复制：文件有 %1 MB，超过 %2 MB</source>
        <translation>not copied: the file has %1 MB, more than %2 MB</translation>
    </message>
    <message>
        <source>传输未完成：设备没有回答，与设备的连接可能已中断。</source>
        <translation>The transfer did not finish: the device did not answer; the connection to it may be lost.</translation>
    </message>
    <message>
        <source>未复制：收到的文件超过 %1 MB</source>
        <translation>not copied: the file received has more than %1 MB</translation>
    </message>
    <message>
        <source>无法保存为 %1</source>
        <translation>Cannot save it as %1</translation>
    </message>
    <message>
        <source>故障日志的保存目录中有双引号（&quot;）、制表符或换行，hdc 无法写入这样的路径：%1

请换一个不含这些字符的目录。</source>
        <translation>The folder for the fault logs holds a double quote (&quot;), a tab or a line break in its path, which hdc cannot write to: %1

Please choose a folder without these characters.</translation>
    </message>
</context>
<context>
    <name>FaultLog</name>
    <message>
        <source>设备没有回答：与设备的连接可能已中断。</source>
        <translation>The device did not answer: the connection to it may have been lost.</translation>
    </message>
    <message>
        <source>JS 崩溃</source>
        <translation>JS crash</translation>
    </message>
    <message>
        <source>C++ 崩溃</source>
        <translation>C++ crash</translation>
    </message>
    <message>
        <source>应用无响应</source>
        <translation>App freeze</translation>
    </message>
    <message>
        <source>设备的回答中途中断：与设备的连接可能已中断。</source>
        <translation>The device&apos;s answer stopped short: the connection to the device may be lost.</translation>
    </message>
</context>
<context>
    <name>HdcDetect</name>
    <message>
        <source>HDC版本检查失败: %1</source>
        <translation>HDC version check failed: %1</translation>
    </message>
    <message>
        <source>未知错误（退出码 %1）</source>
        <translation>Unknown error (exit code %1)</translation>
    </message>
    <message>
        <source>HDC已连接</source>
        <translation>HDC connected</translation>
    </message>
    <message>
        <source>设备未连接</source>
        <translation>No device connected</translation>
    </message>
    <message>
        <source>设备未授权</source>
        <translation>Device not authorized</translation>
    </message>
    <message>
        <source>HDC连接超时</source>
        <translation>HDC timed out</translation>
    </message>
    <message>
        <source>HDC不可用</source>
        <translation>HDC unavailable</translation>
    </message>
    <message>
        <source>HDC未连接</source>
        <translation>HDC not connected</translation>
    </message>
    <message>
        <source>HDC异常</source>
        <translation>HDC error</translation>
    </message>
    <message>
        <source>🔍 检测HDC工具...</source>
        <translation>🔍 Looking for the HDC tool...</translation>
    </message>
    <message>
        <source>📦 运行在打包模式，基础路径: %1</source>
        <translation>📦 Running as an installed package, base path: %1</translation>
    </message>
    <message>
        <source>🛠️ 运行在开发模式，基础路径: %1</source>
        <translation>🛠️ Running in development mode, base path: %1</translation>
    </message>
    <message>
        <source>💻 系统: %1, 架构: %2</source>
        <translation>💻 System: %1, architecture: %2</translation>
    </message>
    <message>
        <source>无（此系统没有对应的 HDC 版本）</source>
        <translation>none (no HDC is bundled for this system)</translation>
    </message>
    <message>
        <source>🎯 预期HDC路径: %1</source>
        <translation>🎯 Expected HDC path: %1</translation>
    </message>
    <message>
        <source>❌ HDC工具未找到: %1</source>
        <translation>❌ HDC tool not found: %1</translation>
    </message>
    <message>
        <source>🔧 使用环境变量 QUILLFERN_HDC 指定的 HDC: %1</source>
        <translation>🔧 Using the HDC named by QUILLFERN_HDC: %1</translation>
    </message>
    <message>
        <source>🔎 未找到内置HDC，使用 PATH 中的 HDC: %1</source>
        <translation>🔎 No bundled HDC found; using the HDC on PATH: %1</translation>
    </message>
    <message>
        <source>🔎 未找到内置HDC，使用 SDK (%1) 中的 HDC: %2</source>
        <translation>🔎 No bundled HDC found; using the HDC from the SDK (%1): %2</translation>
    </message>
    <message>
        <source>✅ HDC工具找到: %1</source>
        <translation>✅ HDC tool found: %1</translation>
    </message>
    <message>
        <source>⚠️ HDC工具响应超时，但文件存在</source>
        <translation>⚠️ The HDC tool did not answer in time, but the file exists</translation>
    </message>
    <message>
        <source>❌ HDC工具测试失败: %1</source>
        <translation>❌ HDC tool test failed: %1</translation>
    </message>
    <message>
        <source>✅ HDC工具可用: %1</source>
        <translation>✅ HDC tool works: %1</translation>
    </message>
    <message>
        <source>HDC已连接 (%1台设备)</source>
        <translation>HDC connected (%1 devices)</translation>
    </message>
    <message>
        <source>⚠️ 设备未授权: %1，请在设备上确认 HDC 调试授权</source>
        <translation>⚠️ Device not authorized: %1; accept the HDC debugging prompt on the device</translation>
    </message>
    <message>
        <source>⚠️ 设备 %1 无法使用：%2</source>
        <translation>⚠️ Device %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>💡 QUILLFERN_HDC 指定的 HDC 不存在；不设置它时，程序查找内置路径、PATH、OHOS_SDK_HOME 和 DEVECO_SDK_HOME</source>
        <translation>💡 The HDC that QUILLFERN_HDC names does not exist; without it, the program looks at the bundled path, PATH, OHOS_SDK_HOME and DEVECO_SDK_HOME</translation>
    </message>
    <message>
        <source>未设置</source>
        <translation>not set</translation>
    </message>
    <message>
        <source>目录数: %1</source>
        <translation>folders: %1</translation>
    </message>
    <message>
        <source>💡 还查找了: %1。请把 hdc 放到其中一处，或用 QUILLFERN_HDC 指定它的路径</source>
        <translation>💡 Also looked at: %1. Put hdc in one of them, or give its path in QUILLFERN_HDC</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>HdcError</name>
    <message>
        <source>HDC 执行失败，请确认设备连接与授权后重试。</source>
        <translation>The HDC command failed. Check that the device is connected and authorized, then try again.</translation>
    </message>
    <message>
        <source>未检测到已授权的设备连接。

请按以下步骤操作：
1) 使用 USB 连接设备
2) 在设备上确认 HDC 授权/连接提示
3) 返回电脑端点击“刷新”后重试</source>
        <translation>No authorized device connection found.

Please do the following:
1) Connect the device over USB
2) Accept the HDC authorization/connection prompt on the device
3) Back on the computer, click “Refresh” and try again</translation>
    </message>
    <message>
        <source>未检测到设备连接。

请使用 USB 连接鸿蒙设备并确保设备已开启调试模式，然后点击“刷新”重试。</source>
        <translation>No device connection found.

Connect the HarmonyOS device over USB, make sure debugging is turned on, then click “Refresh” to try again.</translation>
    </message>
    <message>
        <source>HDC 执行失败：%1</source>
        <translation>The HDC command failed: %1</translation>
    </message>
    <message>
        <source>卸载失败：设备上未安装该应用。

说明：当前设备找不到这个包名对应的已安装应用，所以无法卸载。

你可以：
1) 直接点击【安装选中版本】进行安装
2) 或点击【刷新】确认设备连接后再操作</source>
        <translation>Uninstall failed: the app is not installed on the device.

Why: the device has no installed app with this bundle name, so there is nothing to uninstall.

You can:
1) Click [Install selected] to install it
2) Or click [Refresh] to check the device connection, then try again</translation>
    </message>
    <message>
        <source>操作失败：设备上未安装该应用。

说明：当前设备找不到该包名的应用，停止/启动等操作会失败属于正常现象。

建议：直接点击【安装选中版本】进行安装。</source>
        <translation>Operation failed: the app is not installed on the device.

Why: the device has no app with this bundle name, so stopping or starting it is expected to fail.

Suggestion: click [Install selected] to install it.</translation>
    </message>
    <message>
        <source>安装失败：签名不一致。

含义：设备上可能残留了同包名应用/模块，但签名与本次安装包不同；或本次 HAP/HSP 不是同一套证书签名。

建议你在客户端里按下面做（从上到下）：
1) 点击右侧【卸载】一次（已做彻底卸载与清理），完成后再点【安装选中版本】重试
2) 点击【刷新】后再重试安装（确保设备连接状态正常）
3) 如果仍失败：
   - 说明安装包签名确实不一致（HAP/HSP 不同证书或不是同一次构建）
   - 请让构建/打包同事确认该版本的 HAP 与 HSP 来自同一次构建、同一证书签名

如果你愿意，把客户端日志里 bm install 的完整输出发我，我可以进一步判断是哪一种冲突。</source>
        <translation>Installation failed: the signatures do not match.

What it means: the device may still hold an app or module with the same bundle name but a different signature, or this HAP and HSP were not signed with the same certificate.

Try these steps in this program, in order:
1) Click [Uninstall] on the right once (it removes and cleans up completely), then click [Install selected] again
2) Click [Refresh] and try the installation again (to make sure the device is connected properly)
3) If it still fails:
   - the package signatures really differ (HAP and HSP from different certificates or different builds)
   - ask whoever builds and packages the app to confirm that this version&apos;s HAP and HSP come from the same build and the same certificate

If needed, pass the full bm install output from the log to whoever supports you: it tells which kind of conflict this is.</translation>
    </message>
    <message>
        <source>无法连接到 HDC 服务器（hdc：%1）。

请检查设置中的“HDC 服务器”地址；使用本机的 HDC 服务器时，请在终端运行“hdc kill”结束它，然后点击“刷新”重试（hdc 会重新启动服务器）。</source>
        <translation>Cannot connect to the HDC server (hdc: %1).

Check the “HDC server” address in the settings. With this computer&apos;s own HDC server, run “hdc kill” in a terminal to end it, then click “Refresh” to try again (hdc starts the server again).</translation>
    </message>
    <message>
        <source>%1。

hdc 输出：%2

%3</source>
        <translation>%1.

hdc said: %2

%3</translation>
    </message>
    <message>
        <source>（没有输出）</source>
        <translation>(no output)</translation>
    </message>
    <message>
        <source>请在终端运行“hdc kill”结束 HDC 服务器，然后点击“刷新”重试（hdc 会重新启动服务器）。</source>
        <translation>Run “hdc kill” in a terminal to end the HDC server, then click “Refresh” to try again (hdc starts the server again).</translation>
    </message>
    <message>
        <source>无法连接到本机的 HDC 服务器</source>
        <translation>Cannot connect to this computer&apos;s HDC server</translation>
    </message>
    <message>
        <source>无法连接到 HDC 服务器 %1</source>
        <translation>Cannot connect to the HDC server %1</translation>
    </message>
    <message>
        <source>请检查设置中的“HDC 服务器”地址是否正确、那台机器上的 HDC 服务器是否在运行（hdc -s 0.0.0.0:8710 -m），以及网络是否可达。</source>
        <translation>Check that the “HDC server” address in the settings is right, that the HDC server on that machine is running (hdc -s 0.0.0.0:8710 -m), and that the network reaches it.</translation>
    </message>
    <message>
        <source>HDC 没有在规定时间内列出设备</source>
        <translation>HDC did not list the devices in time</translation>
    </message>
    <message>
        <source>HDC 无法列出设备</source>
        <translation>HDC cannot list the devices</translation>
    </message>
    <message>
        <source>如果仍然失败，请检查所用的 HDC 工具是否完好。</source>
        <translation> If it still fails, check that the HDC tool in use is intact.</translation>
    </message>
    <message>
        <source>⚠️ HDC 服务器 %1 没有响应，它的设备未列出（hdc：%2）</source>
        <translation>⚠️ HDC server %1 did not answer; its devices are not listed (hdc: %2)</translation>
    </message>
    <message>
        <source>%1（hdc：%2）</source>
        <translation>%1 (hdc: %2)</translation>
    </message>
    <message>
        <source>请检查 --hdc-server 给出的地址 %1 是否正确、那台机器上的 HDC 服务器是否在运行（hdc -s 0.0.0.0:8710 -m），以及网络是否可达。</source>
        <translation>Check that the address %1 given with --hdc-server is right, that the HDC server on that machine is running (hdc -s 0.0.0.0:8710 -m), and that the network reaches it.</translation>
    </message>
    <message>
        <source>请检查窗口设置中的“HDC 服务器”地址 %1 是否正确（也可以用 --hdc-server 指定另一个）、那台机器上的 HDC 服务器是否在运行（hdc -s 0.0.0.0:8710 -m），以及网络是否可达。</source>
        <translation>Check that the “HDC server” address %1 in the window&apos;s settings is right (--hdc-server gives another one), that the HDC server on that machine is running (hdc -s 0.0.0.0:8710 -m), and that the network reaches it.</translation>
    </message>
    <message>
        <source>未检测到已授权的设备连接。

请按以下步骤操作：
1) 使用 USB 连接设备
2) 在设备上确认 HDC 授权/连接提示
3) 运行 quillfern-cli devices 确认设备可用后重试</source>
        <translation>No authorized device connection found.

Please do the following:
1) Connect the device over USB
2) Accept the HDC authorization/connection prompt on the device
3) Run quillfern-cli devices to check that the device is usable, then try again</translation>
    </message>
    <message>
        <source>未检测到设备连接。

请使用 USB 连接鸿蒙设备并确保设备已开启调试模式，然后重试（quillfern-cli devices 列出 HDC 看到的设备）。</source>
        <translation>No device connection found.

Connect the HarmonyOS device over USB, make sure debugging is turned on, then try again (quillfern-cli devices lists the devices HDC sees).</translation>
    </message>
    <message>
        <source>卸载失败：设备上未安装该应用。

说明：当前设备找不到这个包名对应的已安装应用，所以无法卸载。

你可以：
1) 直接用 quillfern-cli install 安装
2) 或运行 quillfern-cli devices 确认设备连接后再操作</source>
        <translation>Uninstall failed: the app is not installed on the device.

Why: the device has no installed app with this bundle name, so there is nothing to uninstall.

You can:
1) Install it with quillfern-cli install
2) Or run quillfern-cli devices to check the device connection, then try again</translation>
    </message>
    <message>
        <source>操作失败：设备上未安装该应用。

说明：当前设备找不到该包名的应用，停止/启动等操作会失败属于正常现象。

建议：直接用 quillfern-cli install 进行安装。</source>
        <translation>Operation failed: the app is not installed on the device.

Why: the device has no app with this bundle name, so stopping or starting it is expected to fail.

Suggestion: install it with quillfern-cli install.</translation>
    </message>
    <message>
        <source>安装失败：签名不一致。

含义：设备上可能残留了同包名应用/模块，但签名与本次安装包不同；或本次 HAP/HSP 不是同一套证书签名。

建议按下面做（从上到下）：
1) 先卸载一次（quillfern-cli uninstall APP_ID，已做彻底卸载与清理），完成后再安装一次
2) 运行 quillfern-cli devices 确认设备连接状态正常后再重试安装
3) 如果仍失败：
   - 说明安装包签名确实不一致（HAP/HSP 不同证书或不是同一次构建）
   - 请让构建/打包同事确认该版本的 HAP 与 HSP 来自同一次构建、同一证书签名

标准错误中的日志含有 bm install 的完整输出，可以据此进一步判断是哪一种冲突。</source>
        <translation>Installation failed: the signatures do not match.

What it means: the device may still hold an app or module with the same bundle name but a different signature, or this HAP and HSP were not signed with the same certificate.

Try these steps, in order:
1) Uninstall once (quillfern-cli uninstall APP_ID; it removes and cleans up completely), then install again
2) Run quillfern-cli devices to check that the device is connected properly, then try the installation again
3) If it still fails:
   - the package signatures really differ (HAP and HSP from different certificates or different builds)
   - ask whoever builds and packages the app to confirm that this version&apos;s HAP and HSP come from the same build and the same certificate

The log on standard error holds the full bm install output: it tells which kind of conflict this is.</translation>
    </message>
    <message>
        <source>无法连接到 HDC 服务器（hdc：%1）。

请检查 --hdc-server 给出的地址；使用本机的 HDC 服务器时，请在终端运行“hdc kill”结束它，然后重试（hdc 会重新启动服务器）。</source>
        <translation>Cannot connect to the HDC server (hdc: %1).

Check the address given with --hdc-server. With this computer&apos;s own HDC server, run “hdc kill” in a terminal to end it, then try again (hdc starts the server again).</translation>
    </message>
    <message>
        <source>无法连接到 HDC 服务器（hdc：%1）。

请检查窗口设置中的“HDC 服务器”地址（也可以用 --hdc-server 指定）；使用本机的 HDC 服务器时，请在终端运行“hdc kill”结束它，然后重试（hdc 会重新启动服务器）。</source>
        <translation>Cannot connect to the HDC server (hdc: %1).

Check the “HDC server” address in the window&apos;s settings (or give one with --hdc-server). With this computer&apos;s own HDC server, run “hdc kill” in a terminal to end it, then try again (hdc starts the server again).</translation>
    </message>
    <message>
        <source>请在终端运行“hdc kill”结束 HDC 服务器，然后重试（hdc 会重新启动服务器）。</source>
        <translation>Run “hdc kill” in a terminal to end the HDC server, then try again (hdc starts the server again).</translation>
    </message>
</context>
<context>
    <name>HdcRunner</name>
    <message>
        <source>命令执行超时</source>
        <translation>The command timed out</translation>
    </message>
    <message>
        <source>设备未连接</source>
        <translation>No device connected</translation>
    </message>
    <message>
        <source>HDC执行失败</source>
        <translation>HDC command failed</translation>
    </message>
    <message>
        <source>✅ 命令执行成功</source>
        <translation>✅ Command succeeded</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>未知错误（退出码 %1）</source>
        <translation>Unknown error (exit code %1)</translation>
    </message>
    <message>
        <source>❌ 执行失败: %1</source>
        <translation>❌ Command failed: %1</translation>
    </message>
    <message>
        <source>HDC工具不可用</source>
        <translation>The HDC tool is unavailable</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>⚡ 执行: %1</source>
        <translation>⚡ Running: %1</translation>
    </message>
    <message>
        <source>𝓋 HDC路径: %1</source>
        <translation>𝓋 HDC path: %1</translation>
    </message>
    <message>
        <source>𝓋 HDC存在: %1</source>
        <translation>𝓋 HDC exists: %1</translation>
    </message>
    <message>
        <source>❌ 执行异常: %1</source>
        <translation>❌ Command error: %1</translation>
    </message>
    <message>
        <source>⏰ 命令超时</source>
        <translation>⏰ Command timed out</translation>
    </message>
    <message>
        <source>⚠️ 输出超过 %1 的上限，已截断并结束命令</source>
        <translation>⚠️ The output passed the %1 limit: cut there and the command ended</translation>
    </message>
    <message>
        <source>输出超过 %1 的上限，已截断</source>
        <translation>The output passed the %1 limit and was cut</translation>
    </message>
</context>
<context>
    <name>HttpClient</name>
    <message>
        <source>重定向次数过多（超过 %1 次）</source>
        <translation>Too many redirects (more than %1)</translation>
    </message>
    <message>
        <source>传输已中止</source>
        <translation>Transfer aborted</translation>
    </message>
    <message>
        <source>服务器响应过大（超过 %1 MiB）</source>
        <translation>Server response too large (over %1 MiB)</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>请求超时（%1 秒内没有数据）</source>
        <translation>Request timed out (no data for %1 s)</translation>
    </message>
    <message>
        <source>拒绝从 HTTPS 重定向到非加密地址: %1</source>
        <translation>Refused a redirect from HTTPS to an unencrypted address: %1</translation>
    </message>
</context>
<context>
    <name>InstallJob</name>
    <message>
        <source>未检测到已连接设备，请通过 USB 连接鸿蒙设备后重试。</source>
        <translation>No connected device found. Connect a HarmonyOS device over USB and try again.</translation>
    </message>
    <message>
        <source>启动未完成：与设备的连接可能已中断，aa 没有报告启动成功。</source>
        <translation>Start not finished: the connection to the device may have dropped, and aa did not report a successful start.</translation>
    </message>
    <message>
        <source>安装已取消</source>
        <translation>Installation cancelled</translation>
    </message>
    <message>
        <source>📁 HAP文件绝对路径: %1</source>
        <translation>📁 HAP file, absolute path: %1</translation>
    </message>
    <message>
        <source>📁 HSP文件绝对路径: %1</source>
        <translation>📁 HSP file, absolute path: %1</translation>
    </message>
    <message>
        <source>deploy_path 不是文本</source>
        <translation>deploy_path is not text</translation>
    </message>
    <message>
        <source>❌ 安装异常: %1</source>
        <translation>❌ Installation error: %1</translation>
    </message>
    <message>
        <source>安装错误</source>
        <translation>Installation error</translation>
    </message>
    <message>
        <source>安装异常：%1</source>
        <translation>Installation error: %1</translation>
    </message>
    <message>
        <source>❌ %1文件不存在: %2</source>
        <translation>❌ %1 file missing: %2</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>%1文件不存在:
%2

请检查下载是否完成或文件是否被删除。</source>
        <translation>%1 file not found:
%2

Check whether the download finished or the file was deleted.</translation>
    </message>
    <message>
        <source>✅ 文件检查通过: HAP=%1, HSP=%2</source>
        <translation>✅ Files checked: HAP=%1, HSP=%2</translation>
    </message>
    <message>
        <source>文件传输未完成：与设备的连接可能已中断，hdc 没有报告传输完成。</source>
        <translation>File transfer not finished: the connection to the device may have dropped, and hdc did not report the transfer complete.</translation>
    </message>
    <message>
        <source>停止应用</source>
        <translation>Stopping the app</translation>
    </message>
    <message>
        <source>停止未完成：aa 没有报告停止成功。</source>
        <translation>Stop not finished: aa did not report a successful stop.</translation>
    </message>
    <message>
        <source>彻底卸载旧版本</source>
        <translation>Removing the old version</translation>
    </message>
    <message>
        <source>创建部署目录</source>
        <translation>Creating the deploy folder</translation>
    </message>
    <message>
        <source>无法在设备上创建部署目录: %1</source>
        <translation>Cannot create the deploy folder on the device: %1</translation>
    </message>
    <message>
        <source>清理安装包缓存</source>
        <translation>Clearing the package cache</translation>
    </message>
    <message>
        <source>上传HSP</source>
        <translation>Uploading the HSP</translation>
    </message>
    <message>
        <source>上传HAP</source>
        <translation>Uploading the HAP</translation>
    </message>
    <message>
        <source>安装应用</source>
        <translation>Installing the app</translation>
    </message>
    <message>
        <source>安装结果未知：与设备的连接在安装过程中中断，bm 没有报告结果，安装可能仍会在设备上完成。

请重新连接设备并点击“刷新”，然后再安装一次。</source>
        <translation>Installation result unknown: the connection to the device dropped during the installation and bm reported no result; the installation may still finish on the device.

Reconnect the device, click “Refresh”, then install again.</translation>
    </message>
    <message>
        <source>启动应用</source>
        <translation>Starting the app</translation>
    </message>
    <message>
        <source>𝓋 输出: %1</source>
        <translation>𝓋 Output: %1</translation>
    </message>
    <message>
        <source>❌ %1失败</source>
        <translation>❌ %1 failed</translation>
    </message>
    <message>
        <source>⚠️ %1失败，但继续执行</source>
        <translation>⚠️ %1 failed; carrying on</translation>
    </message>
    <message>
        <source>⚠️ %1失败，但安装可能成功</source>
        <translation>⚠️ %1 failed, but the installation may have succeeded</translation>
    </message>
    <message>
        <source>另一个安装任务（其他窗口或命令行）正在使用下载目录：
%1

请等待它完成后再试。（确认没有其他任务时，可删除 %2）</source>
        <translation>Another installation (in another window or on the command line) is using the download folder:
%1

Please wait for it to finish, then try again. (If you are sure no other installation is running, you can delete %2.)</translation>
    </message>
    <message>
        <source>❌ 另一个安装任务正在使用下载目录: %1</source>
        <translation>❌ Another installation is using the download folder: %1</translation>
    </message>
    <message>
        <source>应用安装完成但验证失败。

应用可能未正确安装。

请在设备上手动检查。</source>
        <translation>The app was installed, but verification failed.

The app may not be installed correctly.

Please check it on the device.</translation>
    </message>
    <message>
        <source>📱 目标设备: %1</source>
        <translation>📱 Target device: %1</translation>
    </message>
    <message>
        <source>%1失败:
%2</source>
        <translation>%1 failed:
%2</translation>
    </message>
    <message>
        <source>安装警告</source>
        <translation>Installation warning</translation>
    </message>
    <message>
        <source>安装成功</source>
        <translation>Installation succeeded</translation>
    </message>
    <message>
        <source>应用版本 %1 安装成功！

请在设备上验证</source>
        <translation>App version %1 installed successfully!

Please check it on the device</translation>
    </message>
    <message>
        <source>📱 目标设备 (%1 台): %2</source>
        <translation>📱 Target devices (%1): %2</translation>
    </message>
    <message>
        <source>🚀 开始安装版本ID %1 版本号 %2</source>
        <translation>🚀 Installing version ID %1, version %2</translation>
    </message>
    <message>
        <source>🚀 开始在全部设备上安装版本ID %1 版本号 %2</source>
        <translation>🚀 Installing version ID %1, version %2 on all devices</translation>
    </message>
    <message>
        <source>✅ %1：安装成功</source>
        <translation>✅ %1: installed</translation>
    </message>
    <message>
        <source>⚠️ %1：安装完成但验证失败，请在设备上手动检查</source>
        <translation>⚠️ %1: installed, but verification failed; please check it on the device</translation>
    </message>
    <message>
        <source>❌ %1：%2失败
%3</source>
        <translation>❌ %1: %2 failed
%3</translation>
    </message>
    <message>
        <source>⏹️ %1：已取消</source>
        <translation>⏹️ %1: cancelled</translation>
    </message>
    <message>
        <source>安装结果</source>
        <translation>Installation results</translation>
    </message>
    <message>
        <source>📁 %1文件绝对路径: %2</source>
        <translation>📁 %1 file, absolute path: %2</translation>
    </message>
    <message>
        <source>%1文件不存在:
%2

请检查文件是否被移动或删除。</source>
        <translation>%1 file not found:
%2

Check whether the file was moved or deleted.</translation>
    </message>
    <message>
        <source>上传%1 %2</source>
        <translation>Uploading the %1 %2</translation>
    </message>
    <message>
        <source>✅ 文件检查通过: %1</source>
        <translation>✅ Files checked: %1</translation>
    </message>
    <message>
        <source>🚀 开始安装本地包 %1 版本号 %2</source>
        <translation>🚀 Installing local package %1, version %2</translation>
    </message>
    <message>
        <source>🚀 开始在全部设备上安装本地包 %1 版本号 %2</source>
        <translation>🚀 Installing local package %1, version %2 on all devices</translation>
    </message>
    <message>
        <source>无法清空设备上的部署目录: %1</source>
        <translation>Could not empty the deploy folder on the device: %1</translation>
    </message>
    <message>
        <source>安装结果未知：与设备的连接在安装过程中中断，bm 没有报告结果，安装可能仍会在设备上完成。

请重新连接设备（quillfern-cli devices 列出 HDC 看到的设备），然后再安装一次。</source>
        <translation>Installation result unknown: the connection to the device dropped during the installation and bm reported no result; the installation may still finish on the device.

Reconnect the device (quillfern-cli devices lists the devices HDC sees), then install again.</translation>
    </message>
    <message>
        <source>安装已取消，但设备上的结果未知</source>
        <translation>Install cancelled, but its result on the device is unknown</translation>
    </message>
    <message>
        <source>结果未知</source>
        <translation>Result unknown</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>❓ %1：%2
%3</source>
        <translation>❓ %1: %2
%3</translation>
    </message>
    <message>
        <source>⏹️ 已取消，第二次启动未完成</source>
        <translation>⏹️ Cancelled; the second start did not finish</translation>
    </message>
    <message>
        <source>应用版本 %1：%2 台设备中 %3 台安装成功</source>
        <translation>App version %1: installed on %3 of %2 devices</translation>
    </message>
    <message>
        <source>步骤未完成：与设备的连接可能已中断，设备没有回答完这一步。</source>
        <translation>Step not finished: the connection to the device may have dropped, and the device did not finish answering this step.</translation>
    </message>
    <message>
        <source>❌ 下载目录的路径中有%1，hdc 无法从中传送安装包: %2</source>
        <translation>❌ The download folder&apos;s path holds %1, and hdc cannot send packages from it: %2</translation>
    </message>
    <message>
        <source>设置中的“下载目录”</source>
        <translation>“Download folder” in the settings</translation>
    </message>
    <message>
        <source>下载目录的路径中有%1，hdc 无法从中传送安装包：
%2

请换一个下载目录（%3）。</source>
        <translation>The download folder&apos;s path holds %1, and hdc cannot send packages from it:
%2

Choose another download folder (%3).</translation>
    </message>
</context>
<context>
    <name>InstalledVersion</name>
    <message>
        <source>已安装（版本未知）</source>
        <translation>installed (version unknown)</translation>
    </message>
    <message>
        <source>未安装</source>
        <translation>not installed</translation>
    </message>
    <message>
        <source>设备已断开</source>
        <translation>device disconnected</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>设备没有回答：与设备的连接可能已中断。</source>
        <translation>The device did not answer: the connection to it may have been lost.</translation>
    </message>
</context>
<context>
    <name>JpegCheck</name>
    <message>
        <source>不是 JPEG 图片（没有 JPEG 的开头标记）</source>
        <translation>not a JPEG picture (no JPEG start marker)</translation>
    </message>
    <message>
        <source>JPEG 图片不完整（没有结束标记，传输可能中断了）</source>
        <translation>the JPEG picture is incomplete (no end marker; the transfer may have been cut)</translation>
    </message>
    <message>
        <source>JPEG 图片的尺寸不可用（%1 × %2）</source>
        <translation>the JPEG picture has unusable dimensions (%1 × %2)</translation>
    </message>
    <message>
        <source>JPEG 图片不完整（没有图像数据，传输可能中断了）</source>
        <translation>the JPEG picture is incomplete (no image data; the transfer may have been cut)</translation>
    </message>
    <message>
        <source>JPEG 图片不完整（没有帧头，不是一张完整的图片）</source>
        <translation>the JPEG picture is incomplete (no frame header: not a whole picture)</translation>
    </message>
</context>
<context>
    <name>KeyStore</name>
    <message>
        <source>系统凭据存储无响应（等待 %1 秒后放弃）</source>
        <translation>The system credential store did not answer (gave up after %1 s)</translation>
    </message>
    <message>
        <source>系统凭据存储不可用（缺少模块 %1）</source>
        <translation>The system credential store is unavailable (module %1 is missing)</translation>
    </message>
    <message>
        <source>Windows 凭据管理器出错（%1）：%2</source>
        <translation>Windows Credential Manager error (%1): %2</translation>
    </message>
    <message>
        <source>API 密钥过长，Windows 凭据管理器最多保存 %1 字节</source>
        <translation>The API key is too long: the Windows Credential Manager keeps at most %1 bytes</translation>
    </message>
</context>
<context>
    <name>LaunchCheck</name>
    <message>
        <source>启动检查未完成：已取消</source>
        <translation>Launch check not finished: cancelled</translation>
    </message>
    <message>
        <source>应用的进程（PID %1）在检查开始后约 %2 秒结束，设备上没有它新的故障日志。</source>
        <translation>The app&apos;s process (PID %1) ended about %2 s into the check; the device holds no new fault log of it.</translation>
    </message>
    <message>
        <source>无法读取应用的进程：pidof 回答了 %1</source>
        <translation>Cannot read the app&apos;s process: pidof answered %1</translation>
    </message>
    <message>
        <source>启动后没有找到应用的进程（pidof 没有找到它）。</source>
        <translation>No process of the app after its start (pidof found none).</translation>
    </message>
    <message>
        <source>故障日志 %1 无法读取: %2</source>
        <translation>Could not read the fault log %1: %2</translation>
    </message>
    <message>
        <source>✅ 启动检查通过：应用（PID %1）持续运行了 %2 秒</source>
        <translation>✅ Launch check passed: the app (PID %1) kept running for %2 s</translation>
    </message>
    <message>
        <source>💥 应用启动后崩溃（%1）: %2 — 故障日志 %3</source>
        <translation>💥 The app crashed after its start (%1): %2 — fault log %3</translation>
    </message>
    <message>
        <source>💥 应用启动后崩溃（%1）: %2</source>
        <translation>💥 The app crashed after its start (%1): %2</translation>
    </message>
    <message>
        <source>💥 应用启动后退出: %1</source>
        <translation>💥 The app ended after its start: %1</translation>
    </message>
    <message>
        <source>❌ 应用启动后未运行: %1</source>
        <translation>❌ The app is not running after its start: %1</translation>
    </message>
    <message>
        <source>❓ 启动检查结果未知: %1</source>
        <translation>❓ Launch check result unknown: %1</translation>
    </message>
    <message>
        <source>⏹️ %1，应用已安装，但没有检查完它启动后是否保持运行</source>
        <translation>⏹️ %1; the app is installed, but whether it keeps running after its start was not checked to the end</translation>
    </message>
    <message>
        <source>类型：%1（%2）</source>
        <translation>Kind: %1 (%2)</translation>
    </message>
    <message>
        <source>原因：%1</source>
        <translation>Reason: %1</translation>
    </message>
    <message>
        <source>错误：%1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>位置：%1</source>
        <translation>Where: %1</translation>
    </message>
    <message>
        <source>故障日志：%1（%2）</source>
        <translation>Fault log: %1 (%2)</translation>
    </message>
    <message>
        <source>🔎 启动检查：观察应用 %1 秒（它的进程和新的故障日志）</source>
        <translation>🔎 Launch check: watching the app for %1 s (its process and new fault logs)</translation>
    </message>
    <message>
        <source>启动检查</source>
        <translation>Launch check</translation>
    </message>
    <message>
        <source>应用已安装，但无法判断它启动后是否保持运行：%1</source>
        <translation>The app is installed, but whether it keeps running after its start cannot be told: %1</translation>
    </message>
    <message>
        <source>

启动检查未完成（已取消）：没有检查应用启动后是否保持运行。</source>
        <translation>

Launch check not finished (cancelled): whether the app keeps running after its start was not checked.</translation>
    </message>
    <message>
        <source>𝓋 设备上已有 %1 的故障日志 %2 个</source>
        <translation>𝓋 Fault logs of %1 already on the device: %2</translation>
    </message>
    <message>
        <source>应用启动后崩溃</source>
        <translation>The app crashed after its start</translation>
    </message>
    <message>
        <source>应用版本 %1 已安装，但在设备 %2 上启动后崩溃。

%3</source>
        <translation>App version %1 is installed, but it crashed after its start on device %2.

%3</translation>
    </message>
    <message>
        <source>应用未运行</source>
        <translation>The app is not running</translation>
    </message>
    <message>
        <source>应用版本 %1 已安装，但在设备 %2 上启动后没有运行。

%3</source>
        <translation>App version %1 is installed, but it is not running after its start on device %2.

%3</translation>
    </message>
    <message>
        <source>💥 %1：安装成功，但启动后崩溃
%2</source>
        <translation>💥 %1: installed, but crashed after its start
%2</translation>
    </message>
    <message>
        <source>❌ %1：安装成功，但启动后未运行
%2</source>
        <translation>❌ %1: installed, but not running after its start
%2</translation>
    </message>
    <message>
        <source>，%1 台启动后崩溃</source>
        <translation>, crashed after the start on %1</translation>
    </message>
    <message>
        <source>，%1 台启动后未运行</source>
        <translation>, not running after the start on %1</translation>
    </message>
    <message>
        <source>应用的进程（PID %1）在检查开始后约 %2 秒结束；设备的故障日志目录无法读取（Permission denied）。</source>
        <translation>The app&apos;s process (PID %1) ended about %2 s into the check; the device&apos;s fault-log folder cannot be read (Permission denied).</translation>
    </message>
</context>
<context>
    <name>LogFilter</name>
    <message>
        <source>正则表达式 %1 无效: %2</source>
        <translation>The regular expression %1 is not valid: %2</translation>
    </message>
    <message>
        <source>正则表达式 %1 缺少结尾的 /</source>
        <translation>The regular expression %1 lacks its closing /</translation>
    </message>
    <message>
        <source>pid: 后面应是进程号，而不是“%1”</source>
        <translation>pid: takes a process ID, not “%1”</translation>
    </message>
    <message>
        <source>level: 后面应是 D、I、W、E、F 之一，而不是“%1”</source>
        <translation>level: takes one of D, I, W, E, F, not “%1”</translation>
    </message>
</context>
<context>
    <name>NetworkDevices</name>
    <message>
        <source>（没有输出）</source>
        <translation>(no output)</translation>
    </message>
    <message>
        <source>%1 没有响应（hdc：%2）。

请检查：
1) 地址和端口是否正确
2) 设备是否已开启网络调试（无线调试）
3) 设备与%3是否在同一网络</source>
        <translation>%1 did not answer (hdc: %2).

Please check:
1) that the address and the port are right
2) that network debugging (wireless debugging) is on on the device
3) that the device is on the same network as %3</translation>
    </message>
    <message>
        <source>本机</source>
        <translation>this computer</translation>
    </message>
    <message>
        <source>HDC 服务器 %1</source>
        <translation>the HDC server %1</translation>
    </message>
    <message>
        <source>无法连接 %1（hdc：%2）。

请检查地址是否为“IP:端口”的形式，然后重试。</source>
        <translation>Cannot connect %1 (hdc: %2).

Check that the address has the form “IP:port”, then try again.</translation>
    </message>
    <message>
        <source>🔄 重新连接网络设备 %1...</source>
        <translation>🔄 Reconnecting network device %1...</translation>
    </message>
    <message>
        <source>✅ 网络设备 %1 已重新连接</source>
        <translation>✅ Network device %1 reconnected</translation>
    </message>
    <message>
        <source>⚠️ 网络设备 %1 无法连接（hdc：%2）</source>
        <translation>⚠️ Network device %1 cannot be connected (hdc: %2)</translation>
    </message>
    <message>
        <source>⏸️ 网络设备 %1 刚才无法连接，%2 秒内不再自动重新连接</source>
        <translation>⏸️ Network device %1 could not be connected just now; no automatic reconnection for %2 s</translation>
    </message>
</context>
<context>
    <name>PackageReader</name>
    <message>
        <source>%1 不是有效的安装包：它不是 zip 压缩包。</source>
        <translation>%1 is not a valid package: it is not a zip archive.</translation>
    </message>
    <message>
        <source>无法打开 %1：%2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>%1 不是有效的安装包：压缩包内有 %2 个文件，超过上限 %3 个。</source>
        <translation>%1 is not a valid package: the archive holds %2 files, more than the limit of %3.</translation>
    </message>
    <message>
        <source>%1 不是有效的安装包：其中没有 module.json。</source>
        <translation>%1 is not a valid package: it has no module.json.</translation>
    </message>
    <message>
        <source>%1 的 module.json 过大（超过 %2 字节）。</source>
        <translation>The module.json of %1 is too large (over %2 bytes).</translation>
    </message>
    <message>
        <source>%1 的 module.json 无法读取：%2</source>
        <translation>The module.json of %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>%1 不是文件。</source>
        <translation>%1 is not a file.</translation>
    </message>
    <message>
        <source>找不到文件：%1</source>
        <translation>File not found: %1</translation>
    </message>
    <message>
        <source>%1 不是 HAP/HSP 安装包（只能安装 .hap 和 .hsp 文件）。</source>
        <translation>%1 is not a HAP/HSP package (only .hap and .hsp files can be installed).</translation>
    </message>
    <message>
        <source>%1 的 module.json 不是有效的 JSON。</source>
        <translation>The module.json of %1 is not valid JSON.</translation>
    </message>
    <message>
        <source>%1 的 module.json 缺少 %2。</source>
        <translation>The module.json of %1 has no %2.</translation>
    </message>
    <message>
        <source>%1 的包名无效：%2</source>
        <translation>The bundle name of %1 is not valid: %2</translation>
    </message>
    <message>
        <source>%1 的模块类型 %2 无法安装（应为 entry、feature 或 shared）。</source>
        <translation>The module type %2 of %1 cannot be installed (it must be entry, feature or shared).</translation>
    </message>
    <message>
        <source>%1 的模块类型是 %2，与扩展名 .%3 不符。</source>
        <translation>The module type of %1 is %2, which does not match its extension .%3.</translation>
    </message>
    <message>
        <source>文件夹 %1 中没有 HAP/HSP 安装包。</source>
        <translation>The folder %1 holds no HAP/HSP packages.</translation>
    </message>
    <message>
        <source>没有要安装的 HAP/HSP 文件。</source>
        <translation>No HAP/HSP files to install.</translation>
    </message>
    <message>
        <source>缺少入口 HAP：一次安装需要一个模块类型为 entry 的 HAP（另可加 feature HAP 和 HSP）。</source>
        <translation>No entry HAP: an installation needs one HAP whose module type is entry (feature HAPs and HSPs may come with it).</translation>
    </message>
    <message>
        <source>入口 HAP 不止一个：%1 和 %2。一次安装只能有一个模块类型为 entry 的 HAP。</source>
        <translation>More than one entry HAP: %1 and %2. An installation takes exactly one HAP whose module type is entry.</translation>
    </message>
    <message>
        <source>安装包属于不同的应用：%1 的包名是 %2，%3 的包名是 %4。</source>
        <translation>The packages belong to different apps: the bundle name of %1 is %2, that of %3 is %4.</translation>
    </message>
    <message>
        <source>安装包的版本不一致：%1 的 versionCode 是 %2，%3 的是 %4。</source>
        <translation>The packages have different versions: the versionCode of %1 is %2, that of %3 is %4.</translation>
    </message>
    <message>
        <source>两个安装包同名：%1 和 %2。请改名后再安装。</source>
        <translation>Two packages have the same file name: %1 and %2. Rename one and try again.</translation>
    </message>
    <message>
        <source>无法读取 %1：%2</source>
        <translation>Could not read %1: %2</translation>
    </message>
    <message>
        <source>%1 不是有效的安装包：压缩包的目录已损坏。</source>
        <translation>%1 is not a valid package: the archive&apos;s directory is damaged.</translation>
    </message>
    <message>
        <source>%1 不是有效的安装包：压缩包的目录有 %2 字节，超过上限 %3 字节。</source>
        <translation>%1 is not a valid package: the archive&apos;s directory has %2 bytes, more than the limit of %3 bytes.</translation>
    </message>
    <message>
        <source>%1 不是有效的安装包：压缩包内的文件超过上限 %2 个。</source>
        <translation>%1 is not a valid package: the archive holds more files than the limit of %2.</translation>
    </message>
    <message>
        <source>%1 不是有效的安装包：其中有 %2 个 module.json，设备可能读取的不是本程序读取的那一个。</source>
        <translation>%1 is not a valid package: it holds %2 module.json files, and the device might read another one than this program does.</translation>
    </message>
    <message>
        <source>它已加密</source>
        <translation>it is encrypted</translation>
    </message>
    <message>
        <source>不支持压缩方式 %1</source>
        <translation>compression method %1 is not supported</translation>
    </message>
    <message>
        <source>数据已损坏</source>
        <translation>its data is damaged</translation>
    </message>
    <message>
        <source>校验和不符</source>
        <translation>its checksum does not match</translation>
    </message>
    <message>
        <source>%1 的 module.json 中 %2 含有控制字符（%3）：%4</source>
        <translation>%2 in the module.json of %1 holds a control character (%3): %4</translation>
    </message>
    <message>
        <source>%1 的 module.json 中 %2 过长（%3 个字符，上限 %4 个）。</source>
        <translation>%2 in the module.json of %1 is too long (%3 characters, at most %4).</translation>
    </message>
    <message>
        <source>%1 的路径中有双引号（&quot;），hdc 无法传送这样的文件：%2

请把文件移到或改名为不含双引号的路径。</source>
        <translation>The path of %1 holds a double quote (&quot;), and hdc cannot send such a file: %2

Move or rename the file to a path without double quotes.</translation>
    </message>
    <message>
        <source>%1 的路径中有控制字符（%2），无法安装：%3

请把文件移到或改名为不含控制字符的路径。</source>
        <translation>The path of %1 holds a control character (%2) and cannot be installed: %3

Move or rename the file to a path without control characters.</translation>
    </message>
    <message>
        <source>双引号（&quot;）</source>
        <translation>a double quote (&quot;)</translation>
    </message>
    <message>
        <source>控制字符（%1）</source>
        <translation>a control character (%1)</translation>
    </message>
</context>
<context>
    <name>Screenshot</name>
    <message>
        <source>📸 截屏: %1</source>
        <translation>📸 Screenshot: %1</translation>
    </message>
    <message>
        <source>截屏失败：设备没有回答，与设备的连接可能已中断。</source>
        <translation>Screenshot failed: the device did not answer; the connection to it may have been lost.</translation>
    </message>
    <message>
        <source>截屏失败: %1</source>
        <translation>Screenshot failed: %1</translation>
    </message>
    <message>
        <source>设备拒绝截屏: %1</source>
        <translation>The device refused the screenshot: %1</translation>
    </message>
    <message>
        <source>截图传输未完成：hdc 没有报告传输完成。</source>
        <translation>The screenshot did not arrive: hdc did not report the transfer as finished.</translation>
    </message>
    <message>
        <source>截图已在设备上生成，但没有传到本机: %1</source>
        <translation>The screenshot was taken on the device but did not reach this computer: %1</translation>
    </message>
    <message>
        <source>无法保存截图: %1</source>
        <translation>Cannot save the screenshot: %1</translation>
    </message>
    <message>
        <source>✅ 截图已保存: %1</source>
        <translation>✅ Screenshot saved: %1</translation>
    </message>
    <message>
        <source>截图的保存路径中有双引号（&quot;）、制表符或换行，hdc 无法写入这样的路径：%1

请换一个不含这些字符的路径。</source>
        <translation>The screenshot&apos;s path holds a double quote (&quot;), a tab or a line break, which hdc cannot write to: %1

Please choose a path without these characters.</translation>
    </message>
    <message>
        <source>截屏超时：设备没有在限定的时间内完成截屏。</source>
        <translation>Screenshot timed out: the device did not finish the screenshot in time.</translation>
    </message>
    <message>
        <source>截图过大（超过 %1 MB），没有保存</source>
        <translation>the screenshot is too large (over %1 MB) and was not saved</translation>
    </message>
    <message>
        <source>传输超时，截图没有在限定的时间内传完</source>
        <translation>the transfer timed out before the screenshot arrived</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>内容不是 JSON 对象</source>
        <translation>the content is not a JSON object</translation>
    </message>
    <message>
        <source>📝 首次运行，需要配置</source>
        <translation>📝 First run: setup needed</translation>
    </message>
    <message>
        <source>⚠️ 设置加载失败，需要重新配置: %1</source>
        <translation>⚠️ Could not load the settings, setup needed again: %1</translation>
    </message>
    <message>
        <source>⚠️ HDC 服务器地址无效，已忽略: %1</source>
        <translation>⚠️ Invalid HDC server address, ignored: %1</translation>
    </message>
    <message>
        <source>⚙️ 已加载本地设置</source>
        <translation>⚙️ Local settings loaded</translation>
    </message>
    <message>
        <source>⚠️ 无法读取系统凭据存储，本次不使用 API Key: %1</source>
        <translation>⚠️ Cannot read the system credential store, so no API key is used this time: %1</translation>
    </message>
    <message>
        <source>⚠️ 首次运行，需要配置</source>
        <translation>⚠️ First run: setup needed</translation>
    </message>
    <message>
        <source>⚠️ 配置文件损坏，需要重新配置</source>
        <translation>⚠️ The settings file is damaged; setup needed again</translation>
    </message>
    <message>
        <source>⚠️ 配置不完整，需要重新配置</source>
        <translation>⚠️ The settings are incomplete; setup needed again</translation>
    </message>
    <message>
        <source>❌ 设置保存失败: %1</source>
        <translation>❌ Failed to save the settings: %1</translation>
    </message>
    <message>
        <source>无法创建目录 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>无法写入系统凭据存储: %1</source>
        <translation>Cannot write to the system credential store: %1</translation>
    </message>
    <message>
        <source>无法从系统凭据存储删除旧的 API Key: %1</source>
        <translation>Cannot remove the old API key from the system credential store: %1</translation>
    </message>
    <message>
        <source>⚠️ 未能从系统凭据存储删除旧的 API Key: %1</source>
        <translation>⚠️ Could not remove the old API key from the system credential store: %1</translation>
    </message>
    <message>
        <source>💾 设置已保存</source>
        <translation>💾 Settings saved</translation>
    </message>
    <message>
        <source>嵌套超过 %1 层</source>
        <translation>nests deeper than %1 levels</translation>
    </message>
    <message>
        <source>⚠️ 日志行数设置无效（应为 %1 到 %2 之间的整数），已使用默认值 %3</source>
        <translation>⚠️ The log line count setting is invalid (a whole number from %1 to %2 is needed); using the default %3</translation>
    </message>
    <message>
        <source>network_devices 不是列表，未作改动</source>
        <translation>network_devices is not a list; left unchanged</translation>
    </message>
    <message>
        <source>⚠️ 启动检查时长设置无效（应为 0 到 %1 之间的整数秒，0 为不检查），已使用默认值 %2</source>
        <translation>⚠️ The launch check time is not valid (whole seconds from 0 to %1, 0 for none); using the default, %2</translation>
    </message>
    <message>
        <source>第 %1 行第 %2 列</source>
        <translation>line %1, column %2</translation>
    </message>
    <message>
        <source>不是有效的 JSON（%1）</source>
        <translation>not valid JSON (%1)</translation>
    </message>
    <message>
        <source>成员“%1”嵌套超过 %2 层</source>
        <translation>member &quot;%1&quot; nests deeper than %2 levels</translation>
    </message>
    <message>
        <source>这是一个目录</source>
        <translation>this is a folder</translation>
    </message>
    <message>
        <source>⚠️ 无法写入系统凭据存储，API Key 仍保存在设置文件中: %1</source>
        <translation>⚠️ Cannot write to the system credential store; the API key stays in the settings file: %1</translation>
    </message>
    <message>
        <source>🔑 设置文件中的 API Key 已移到系统凭据存储</source>
        <translation>🔑 The API key from the settings file has moved to the system credential store</translation>
    </message>
    <message>
        <source>%1；它也无法另存为 %2，所以没有覆盖它</source>
        <translation>%1; it could not be copied to %2 either, so it was not written over</translation>
    </message>
    <message>
        <source>📋 无法读取的设置文件已另存为: %1</source>
        <translation>📋 The unreadable settings file was copied to: %1</translation>
    </message>
    <message>
        <source>⚠️ 新版本检查间隔设置无效（应为 0 到 %1 之间的整数分钟，0 为不检查），已使用默认值 %2</source>
        <translation>⚠️ The new-build check interval is not valid (whole minutes from 0 to %1, 0 for none); using the default, %2</translation>
    </message>
</context>
<context>
    <name>Watch</name>
    <message>
        <source>配置加载失败: &apos;apps&apos;</source>
        <translation>Failed to load the configuration: &apos;apps&apos;</translation>
    </message>
    <message>
        <source>⚠️ 目录服务出错，下次查看时重试: %1</source>
        <translation>⚠️ The catalogue failed; trying again at the next look: %1</translation>
    </message>
    <message>
        <source>应用 %1 没有 bundle_name：无法查看设备上装的版本</source>
        <translation>app %1 has no bundle_name: the devices cannot be asked which version they hold</translation>
    </message>
    <message>
        <source>目录中没有 ID 为 %1 的应用</source>
        <translation>the catalogue has no app with id %1</translation>
    </message>
    <message>
        <source>⏳ 没有可用的设备，等待设备连接</source>
        <translation>⏳ No usable device; waiting for one to connect</translation>
    </message>
    <message>
        <source>⏳ 设备 %1 都不可用，等待设备连接</source>
        <translation>⏳ None of the devices %1 is usable; waiting for them to connect</translation>
    </message>
    <message>
        <source>📱 监视 %1 台设备: %2</source>
        <translation>📱 Watching %1 device(s): %2</translation>
    </message>
    <message>
        <source>📴 设备 %1 已断开，回来后继续</source>
        <translation>📴 Device %1 went away; it carries on once it is back</translation>
    </message>
    <message>
        <source>📱 设备 %1 已连接</source>
        <translation>📱 Device %1 connected</translation>
    </message>
    <message>
        <source>应用 %1 没有任何版本</source>
        <translation>app %1 has no versions</translation>
    </message>
    <message>
        <source>⏳ %1，下次查看时再看</source>
        <translation>⏳ %1; looking again at the next look</translation>
    </message>
    <message>
        <source>✅ 目录服务已恢复</source>
        <translation>✅ The catalogue answers again</translation>
    </message>
    <message>
        <source>⚠️ %1，下次查看时重试</source>
        <translation>⚠️ %1; trying again at the next look</translation>
    </message>
    <message>
        <source>✅ hdc 已恢复</source>
        <translation>✅ hdc lists the devices again</translation>
    </message>
    <message>
        <source>✅ HDC 服务器 %1 已恢复</source>
        <translation>✅ HDC server %1 answers again</translation>
    </message>
    <message>
        <source>⏸️ 设备 %1: 版本 %2 安装失败，30 分钟内（或有更新的版本之前）不再重试</source>
        <translation>⏸️ Device %1: version %2 failed to install; not tried again for 30 minutes (or until a newer version appears)</translation>
    </message>
    <message>
        <source>💤 没有新版本: %1 已在 %2 台设备上</source>
        <translation>💤 Nothing new: %1 is on %2 device(s)</translation>
    </message>
    <message>
        <source>，%1 台暂不重试</source>
        <translation>, %1 left alone for now</translation>
    </message>
    <message>
        <source>📲 版本 %1（版本ID %2）安装到 %3 台设备: %4</source>
        <translation>📲 Version %1 (version ID %2) onto %3 device(s): %4</translation>
    </message>
    <message>
        <source>下载安装包</source>
        <translation>Download the packages</translation>
    </message>
    <message>
        <source>🧹 已删除不再需要的旧版本下载: %1</source>
        <translation>🧹 Removed old downloads no device needs: %1</translation>
    </message>
    <message>
        <source>⚠️ 无法删除旧版本下载: %1</source>
        <translation>⚠️ Could not remove old downloads: %1</translation>
    </message>
    <message>
        <source>⏳ 设备 %1 不可用，等待它连接</source>
        <translation>⏳ Device %1 is not usable; waiting for it to connect</translation>
    </message>
    <message>
        <source>💤 没有可安装的设备: 版本 %1 在 %2 台设备上安装失败，暂不重试</source>
        <translation>💤 No device to install on: version %1 failed on %2 device(s), left alone for now</translation>
    </message>
    <message>
        <source>⏳ 另一个安装任务（其他窗口或命令行）正在使用下载目录 %1，下次查看时再试</source>
        <translation>⏳ Another install job (another window or the command line) is using the download folder %1; trying again at the next look</translation>
    </message>
    <message>
        <source>另一个安装任务正在使用下载目录: %1</source>
        <translation>Another install job is using the download folder: %1</translation>
    </message>
</context>
<context>
    <name>quillfern::ModernDesignInstaller</name>
    <message>
        <source>刷新 (%1)</source>
        <translation>Refresh (%1)</translation>
    </message>
    <message>
        <source>搜索应用 (%1)</source>
        <translation>Search apps (%1)</translation>
    </message>
    <message>
        <source>搜索版本 (按两次 %1)</source>
        <translation>Search versions (press %1 twice)</translation>
    </message>
    <message>
        <source>保存日志 (%1)</source>
        <translation>Save log (%1)</translation>
    </message>
    <message>
        <source>安装选中版本 (%1)</source>
        <translation>Install the selected version (%1)</translation>
    </message>
    <message>
        <source>设备ID</source>
        <translation>Device ID</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>连接检测中...</source>
        <translation>Checking connection...</translation>
    </message>
    <message>
        <source>⚠️ 配置不完整，请先配置服务器和下载目录</source>
        <translation>⚠️ Setup incomplete: please set the server and the download folder first</translation>
    </message>
    <message>
        <source>🔄 刷新中...</source>
        <translation>🔄 Refreshing...</translation>
    </message>
    <message>
        <source>应用列表</source>
        <translation>Apps</translation>
    </message>
    <message>
        <source>没有匹配的应用</source>
        <translation>No matching apps</translation>
    </message>
    <message>
        <source>版本列表</source>
        <translation>Versions</translation>
    </message>
    <message>
        <source>没有匹配的版本</source>
        <translation>No matching versions</translation>
    </message>
    <message>
        <source>版本详情</source>
        <translation>Version details</translation>
    </message>
    <message>
        <source>🚀 安装选中版本</source>
        <translation>🚀 Install selected</translation>
    </message>
    <message>
        <source>📲 安装到全部设备</source>
        <translation>📲 Install on all devices</translation>
    </message>
    <message>
        <source>🗑️ 卸载</source>
        <translation>🗑️ Uninstall</translation>
    </message>
    <message>
        <source>🔗 连接网络设备</source>
        <translation>🔗 Connect network device</translation>
    </message>
    <message>
        <source>💻 控制台输出</source>
        <translation>💻 Console output</translation>
    </message>
    <message>
        <source>日志文件 (*.log)</source>
        <translation>Log files (*.log)</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>所有文件 (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>❌ 保存失败: %1</source>
        <translation>❌ Save failed: %1</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>日志保存失败: %1</source>
        <translation>Could not save the log: %1</translation>
    </message>
    <message>
        <source>💾 日志已保存: %1</source>
        <translation>💾 Log saved: %1</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>日志保存成功</source>
        <translation>Log saved</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>🌐 获取应用列表: %1</source>
        <translation>🌐 Fetching the app list: %1</translation>
    </message>
    <message>
        <source>应用加载中...</source>
        <translation>Loading apps...</translation>
    </message>
    <message>
        <source>❌ 服务器连接失败: %1</source>
        <translation>❌ Server connection failed: %1</translation>
    </message>
    <message>
        <source>应用加载失败</source>
        <translation>Could not load the apps</translation>
    </message>
    <message>
        <source>📱 已从服务器加载 %1 个应用</source>
        <translation>📱 Apps loaded from the server: %1</translation>
    </message>
    <message>
        <source>应用加载完成</source>
        <translation>Apps loaded</translation>
    </message>
    <message>
        <source>❌ 配置加载失败: %1</source>
        <translation>❌ Failed to load the configuration: %1</translation>
    </message>
    <message>
        <source>配置加载失败: %1</source>
        <translation>Failed to load the configuration: %1</translation>
    </message>
    <message>
        <source>&apos;apps&apos; 不是数组</source>
        <translation>&apos;apps&apos; is not an array</translation>
    </message>
    <message>
        <source>🚀 应用列表已更新</source>
        <translation>🚀 App list updated</translation>
    </message>
    <message>
        <source>📝 已选择: %1</source>
        <translation>📝 Selected: %1</translation>
    </message>
    <message>
        <source>🌐 正在加载第 %1 页版本列表</source>
        <translation>🌐 Loading page %1 of the version list</translation>
    </message>
    <message>
        <source>❌ 版本加载失败: %1</source>
        <translation>❌ Failed to load the versions: %1</translation>
    </message>
    <message>
        <source>📦 已加载第 %1 页，共 %2 个版本 (总计 %3/%4)</source>
        <translation>📦 Page %1 loaded, versions on it: %2 (%3/%4 in all)</translation>
    </message>
    <message>
        <source>🔍 搜索应用</source>
        <translation>🔍 Search apps</translation>
    </message>
    <message>
        <source>🔍 搜索版本</source>
        <translation>🔍 Search versions</translation>
    </message>
    <message>
        <source>继续查找</source>
        <translation>Search on</translation>
    </message>
    <message>
        <source>⚠️ 无法记住当前选择: %1</source>
        <translation>⚠️ Cannot remember the current choice: %1</translation>
    </message>
    <message>
        <source>⚠️ 目标设备 %1 已断开</source>
        <translation>⚠️ Target device %1 disconnected</translation>
    </message>
    <message>
        <source>⚠️ 目标设备 %1 已断开，改用 %2</source>
        <translation>⚠️ Target device %1 disconnected; using %2 instead</translation>
    </message>
    <message>
        <source>本机</source>
        <translation>local</translation>
    </message>
    <message>
        <source>📱 目标设备: %1</source>
        <translation>📱 Target device: %1</translation>
    </message>
    <message>
        <source>📱 获取设备UDID...</source>
        <translation>📱 Getting the device UDID...</translation>
    </message>
    <message>
        <source>获取UDID失败:
%1</source>
        <translation>Failed to get the UDID:
%1</translation>
    </message>
    <message>
        <source>⚠️ 未获取到UDID</source>
        <translation>⚠️ No UDID received</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>未获取到设备UDID。

请确认设备已连接并完成 HDC 授权，然后点击“刷新”重试。</source>
        <translation>No device UDID received.

Make sure the device is connected and HDC is authorized, then click “Refresh” to try again.</translation>
    </message>
    <message>
        <source>🆔 设备UDID: %1</source>
        <translation>🆔 Device UDID: %1</translation>
    </message>
    <message>
        <source>系统剪贴板不可用</source>
        <translation>The system clipboard is unavailable</translation>
    </message>
    <message>
        <source>复制 UDID 失败: %1</source>
        <translation>Could not copy the UDID: %1</translation>
    </message>
    <message>
        <source>UDID 复制成功!</source>
        <translation>UDID copied!</translation>
    </message>
    <message>
        <source>请先选择要卸载的应用</source>
        <translation>Please choose the app to uninstall first</translation>
    </message>
    <message>
        <source>卸载失败</source>
        <translation>Uninstall failed</translation>
    </message>
    <message>
        <source>未检测到已连接设备，请通过 USB 连接鸿蒙设备并完成 HDC 授权后重试。</source>
        <translation>No connected device found. Connect a HarmonyOS device over USB, authorize HDC on it, and try again.</translation>
    </message>
    <message>
        <source>🗑️ 卸载应用: %1</source>
        <translation>🗑️ Uninstalling app: %1</translation>
    </message>
    <message>
        <source>✅ 卸载成功</source>
        <translation>✅ Uninstalled</translation>
    </message>
    <message>
        <source>应用卸载成功</source>
        <translation>App uninstalled</translation>
    </message>
    <message>
        <source>❌ 卸载失败: %1</source>
        <translation>❌ Uninstall failed: %1</translation>
    </message>
    <message>
        <source>应用卸载失败：
%1</source>
        <translation>Could not uninstall the app:
%1</translation>
    </message>
    <message>
        <source>设备地址无效：%1

请填写 IP:端口（例如 192.168.1.30:5555）。</source>
        <translation>Invalid device address: %1

Please enter IP:port (for example 192.168.1.30:5555).</translation>
    </message>
    <message>
        <source>🔗 连接网络设备 %1...</source>
        <translation>🔗 Connecting network device %1...</translation>
    </message>
    <message>
        <source>❌ 连接网络设备失败: %1（hdc：%2）</source>
        <translation>❌ Could not connect network device %1 (hdc: %2)</translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>Connection failed</translation>
    </message>
    <message>
        <source>ℹ️ 网络设备 %1 已经连接</source>
        <translation>ℹ️ Network device %1 is already connected</translation>
    </message>
    <message>
        <source>✅ 已连接网络设备 %1</source>
        <translation>✅ Connected network device %1</translation>
    </message>
    <message>
        <source>🔌 已断开并移除网络设备 %1</source>
        <translation>🔌 Disconnected and removed network device %1</translation>
    </message>
    <message>
        <source>🔌 已移除网络设备 %1</source>
        <translation>🔌 Removed network device %1</translation>
    </message>
    <message>
        <source>已有安装任务正在进行，请等待其完成后再试。</source>
        <translation>An installation is already running; please wait for it to finish, then try again.</translation>
    </message>
    <message>
        <source>请选择要安装的版本</source>
        <translation>Please choose the version to install</translation>
    </message>
    <message>
        <source>请选择应用</source>
        <translation>Please choose an app</translation>
    </message>
    <message>
        <source>无法获取选中版本，请先刷新版本列表后重试。</source>
        <translation>Cannot get the selected version; please refresh the version list and try again.</translation>
    </message>
    <message>
        <source>𝓋 选中的版本号: &apos;%1&apos; (version_id=%2)</source>
        <translation>𝓋 Selected version: &apos;%1&apos; (version_id=%2)</translation>
    </message>
    <message>
        <source>配置向导</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>欢迎使用Quillfern！

未检测到初始配置。

是否现在打开配置界面？</source>
        <translation>Welcome to Quillfern!

No configuration was found.

Open the settings now?</translation>
    </message>
    <message>
        <source>选择下载目录</source>
        <translation>Choose the download folder</translation>
    </message>
    <message>
        <source>无法创建下载目录:
%1

请检查路径和权限。</source>
        <translation>Cannot create the download folder:
%1

Please check the path and the permissions.</translation>
    </message>
    <message>
        <source>✅ 配置已更新</source>
        <translation>✅ Settings updated</translation>
    </message>
    <message>
        <source>🌐 服务器地址: %1</source>
        <translation>🌐 Server address: %1</translation>
    </message>
    <message>
        <source>📁 下载目录: %1</source>
        <translation>📁 Download folder: %1</translation>
    </message>
    <message>
        <source>⚠️ 未设置 API Key</source>
        <translation>⚠️ No API key set</translation>
    </message>
    <message>
        <source>🔑 API Key 已设置</source>
        <translation>🔑 API key set</translation>
    </message>
    <message>
        <source>🔌 HDC 服务器: %1</source>
        <translation>🔌 HDC server: %1</translation>
    </message>
    <message>
        <source>📂 安装本地包…</source>
        <translation>📂 Install local packages…</translation>
    </message>
    <message>
        <source>也可以把 .hap/.hsp 文件或所在文件夹拖到窗口上</source>
        <translation>You can also drop .hap/.hsp files, or the folder holding them, on the window</translation>
    </message>
    <message>
        <source>选择要安装的 HAP/HSP 文件</source>
        <translation>Choose the HAP/HSP files to install</translation>
    </message>
    <message>
        <source>HarmonyOS 安装包 (*.hap *.hsp);;所有文件 (*)</source>
        <translation>HarmonyOS packages (*.hap *.hsp);;All files (*)</translation>
    </message>
    <message>
        <source>无法安装本地包: %1</source>
        <translation>Cannot install the local packages: %1</translation>
    </message>
    <message>
        <source>无法安装本地包</source>
        <translation>Cannot install the local packages</translation>
    </message>
    <message>
        <source>📦 本地包: %1 %2（%3）</source>
        <translation>📦 Local packages: %1 %2 (%3)</translation>
    </message>
    <message>
        <source>⏳ 仍在检查上一批安装包，请稍候再试</source>
        <translation>⏳ Still checking the previous packages, please try again in a moment</translation>
    </message>
    <message>
        <source>🔍 正在检查本地包: %1</source>
        <translation>🔍 Checking local packages: %1</translation>
    </message>
    <message>
        <source>⏳ 正在检查安装包…</source>
        <translation>⏳ Checking packages…</translation>
    </message>
    <message>
        <source>卸载结果未知</source>
        <translation>Uninstall result unknown</translation>
    </message>
    <message>
        <source>📱 设备上的版本:</source>
        <translation>📱 On the device:</translation>
    </message>
    <message>
        <source>查询中…</source>
        <translation>asking…</translation>
    </message>
    <message>
        <source>📱 设备上的版本: %1</source>
        <translation>📱 On the device: %1</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>📜 设备日志</source>
        <translation>📜 App log</translation>
    </message>
    <message>
        <source>实时查看所选应用在设备上的日志 (hilog)</source>
        <translation>The selected app&apos;s live log on the device (hilog)</translation>
    </message>
    <message>
        <source>📸 截屏</source>
        <translation>📸 Screenshot</translation>
    </message>
    <message>
        <source>截取设备屏幕并保存到下载目录的 screenshots 文件夹</source>
        <translation>Take the device&apos;s screen into the screenshots folder of the download folder</translation>
    </message>
    <message>
        <source>🧾 问题报告</source>
        <translation>🧾 Report</translation>
    </message>
    <message>
        <source>请先选择应用</source>
        <translation>Please choose an app first</translation>
    </message>
    <message>
        <source>该应用没有包名（bundle_name），无法查看它的日志。</source>
        <translation>This app has no bundle name (bundle_name): its log cannot be found.</translation>
    </message>
    <message>
        <source>设备日志</source>
        <translation>App log</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;日志文件 (*.log);;所有文件 (*)</source>
        <translation>Text files (*.txt);;Log files (*.log);;All files (*)</translation>
    </message>
    <message>
        <source>📜 改为跟踪 %1 (%2)</source>
        <translation>📜 Now following %1 (%2)</translation>
    </message>
    <message>
        <source>📜 跟踪应用日志: %1 (%2)</source>
        <translation>📜 Following the app&apos;s log: %1 (%2)</translation>
    </message>
    <message>
        <source>⚠️ 目标设备 %1 已断开，日志跟踪已结束</source>
        <translation>⚠️ Target device %1 disconnected; the log follow has ended</translation>
    </message>
    <message>
        <source>📱 目标设备已改为 %1，在此设备上继续跟踪</source>
        <translation>📱 The target device is now %1; following on it</translation>
    </message>
    <message>
        <source>截屏失败</source>
        <translation>Screenshot failed</translation>
    </message>
    <message>
        <source>JPEG 图片 (*.jpeg *.jpg);;所有文件 (*)</source>
        <translation>JPEG pictures (*.jpeg *.jpg);;All files (*)</translation>
    </message>
    <message>
        <source>🧾 生成问题报告: %1</source>
        <translation>🧾 Writing a bug report: %1</translation>
    </message>
    <message>
        <source>问题报告</source>
        <translation>Bug report</translation>
    </message>
    <message>
        <source>问题报告生成失败:
%1</source>
        <translation>Could not write the bug report:
%1</translation>
    </message>
    <message>
        <source>问题报告已保存:
%1</source>
        <translation>Bug report saved:
%1</translation>
    </message>
    <message>
        <source>

报告中缺少以下部分:
%1</source>
        <translation>

The report lacks these parts:
%1</translation>
    </message>
    <message>
        <source>打开所在文件夹</source>
        <translation>Open its folder</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>未完成</source>
        <translation>not finished</translation>
    </message>
    <message>
        <source>查看故障日志</source>
        <translation>View fault log</translation>
    </message>
    <message>
        <source>日志文件 (*.log);;文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Log files (*.log);;Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>设置文件无法读取</source>
        <translation>Settings file cannot be read</translation>
    </message>
    <message>
        <source>无法读取设置文件：
%1

它会原样保留，不会被覆盖。

是否现在重新配置？保存新设置前，它会先另存为：
%2

选择“否”将退出程序，以便手动修复它。</source>
        <translation>The settings file cannot be read:
%1

It is kept as it is and will not be written over.

Set up afresh now? Before the new settings are saved, it is copied to:
%2

Choose &quot;No&quot; to quit and repair it by hand.</translation>
    </message>
    <message>
        <source>取消安装 (%1)</source>
        <translation>Cancel the install (%1)</translation>
    </message>
    <message>
        <source>所选版本 %1 不在搜索结果中，未选择版本。
清除搜索可重新选中它，或另选一个版本。</source>
        <translation>The search hides %1: no version is chosen.
Clear the search to choose it again, or pick another.</translation>
    </message>
    <message>
        <source>⏹ 取消报告</source>
        <translation>⏹ Cancel report</translation>
    </message>
    <message>
        <source>停止收集，不写入报告</source>
        <translation>Stop gathering; no report is written</translation>
    </message>
    <message>
        <source>该应用没有包名（bundle_name），无法查看它的故障日志。</source>
        <translation>This app has no bundle name (bundle_name): its fault logs cannot be found.</translation>
    </message>
    <message>
        <source>故障日志</source>
        <translation>Fault logs</translation>
    </message>
    <message>
        <source>🧯 读取故障日志: %1 (%2)</source>
        <translation>🧯 Reading fault logs: %1 (%2)</translation>
    </message>
    <message>
        <source>❌ 无法读取故障日志: %1</source>
        <translation>❌ Cannot read the fault logs: %1</translation>
    </message>
    <message>
        <source>无法读取故障日志: %1</source>
        <translation>Cannot read the fault logs: %1</translation>
    </message>
    <message>
        <source>🧯 %1 个故障日志，其中 %2 个在最后一次安装之后</source>
        <translation>🧯 Fault logs: %1, of which %2 after the last install</translation>
    </message>
    <message>
        <source>设备 %1 已断开</source>
        <translation>Device %1 disconnected</translation>
    </message>
    <message>
        <source>🧯 故障日志</source>
        <translation>🧯 Fault logs</translation>
    </message>
    <message>
        <source>所选应用在设备上的故障日志（崩溃、无响应），标出最后一次安装之后的</source>
        <translation>The selected app&apos;s fault logs on the device (crashes, freezes), those after the last install marked</translation>
    </message>
    <message>
        <source>⚠️ 新版本检查失败，将在下次检查时重试: %1</source>
        <translation>⚠️ Could not check for new builds; trying again at the next check: %1</translation>
    </message>
    <message>
        <source>🆕 新版本 %1 已发布</source>
        <translation>🆕 New build %1 published</translation>
    </message>
    <message>
        <source>把版本、设备信息、日志、故障日志和截图打包成一个 zip 文件</source>
        <translation>Version, device facts, logs, fault logs and a screenshot in one zip file for a bug report</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::AppLogView</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::AppLogWindow</name>
    <message>
        <source>📜 设备日志</source>
        <translation>📜 App log</translation>
    </message>
    <message>
        <source>调试</source>
        <translation>debug</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>info</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>warning</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>致命</source>
        <translation>fatal</translation>
    </message>
    <message>
        <source>显示%1级别 (%2) 的日志</source>
        <translation>Show %1 lines (%2)</translation>
    </message>
    <message>
        <source>⏸ 暂停</source>
        <translation>⏸ Pause</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>把当前显示的日志保存为 UTF-8 文本文件</source>
        <translation>Save the lines shown as a UTF-8 text file</translation>
    </message>
    <message>
        <source>📜 设备日志 - %1 (%2)</source>
        <translation>📜 App log - %1 (%2)</translation>
    </message>
    <message>
        <source>⏳ 正在查找应用进程…</source>
        <translation>⏳ Looking for the app&apos;s process…</translation>
    </message>
    <message>
        <source>应用未运行</source>
        <translation>The app is not running</translation>
    </message>
    <message>
        <source>● 跟踪中 · PID %1</source>
        <translation>● Following · PID %1</translation>
    </message>
    <message>
        <source>⚠️ 设备已断开，跟踪已结束</source>
        <translation>⚠️ Device disconnected; the follow has ended</translation>
    </message>
    <message>
        <source>❌ 跟踪失败</source>
        <translation>❌ The follow failed</translation>
    </message>
    <message>
        <source>■ 跟踪已结束</source>
        <translation>■ The follow has ended</translation>
    </message>
    <message>
        <source>▶ 继续</source>
        <translation>▶ Resume</translation>
    </message>
    <message>
        <source>共 %1 行</source>
        <translation>%1 lines</translation>
    </message>
    <message>
        <source>显示 %1 行，共 %2 行</source>
        <translation>%1 of %2 lines shown</translation>
    </message>
    <message>
        <source>最早的 %1 行已丢弃（最多保留 %2 行）</source>
        <translation>the oldest %1 lines dropped (at most %2 kept)</translation>
    </message>
    <message>
        <source>⏸ 已暂停，%1 行新日志待显示</source>
        <translation>⏸ paused, %1 new lines waiting</translation>
    </message>
    <message>
        <source>清空设备日志</source>
        <translation>Clear the device log</translation>
    </message>
    <message>
        <source>❌ 清空设备日志失败: %1</source>
        <translation>❌ Could not clear the device log: %1</translation>
    </message>
    <message>
        <source>清空设备日志失败:
%1</source>
        <translation>Could not clear the device log:
%1</translation>
    </message>
    <message>
        <source>🧹 设备日志已清空</source>
        <translation>🧹 Device log cleared</translation>
    </message>
    <message>
        <source>日志保存失败: %1</source>
        <translation>Could not save the log: %1</translation>
    </message>
    <message>
        <source>💾 已保存: %1</source>
        <translation>💾 Saved: %1</translation>
    </message>
    <message>
        <source>要跟踪日志的设备</source>
        <translation>The device whose log is followed</translation>
    </message>
    <message>
        <source>筛选：文字  tag:标签  pid:进程  level:W  -排除  /正则/</source>
        <translation>Filter: text  tag:TAG  pid:PID  level:W  -exclude  /regex/</translation>
    </message>
    <message>
        <source>清空 ▾</source>
        <translation>Clear ▾</translation>
    </message>
    <message>
        <source>清空此窗口，或清空设备上的日志缓冲区</source>
        <translation>Clear this window, or the device&apos;s log buffer</translation>
    </message>
    <message>
        <source>仅清空此窗口</source>
        <translation>Clear this window only</translation>
    </message>
    <message>
        <source>清空设备日志缓冲区 (hilog -r)…</source>
        <translation>Clear the device&apos;s log buffer (hilog -r)…</translation>
    </message>
    <message>
        <source>文字：行中任意位置（不分大小写）
tag:文字  标签包含该文字
pid:数字  该进程的行
level:W  该级别及以上（D、I、W、E、F）
/正则/  正则表达式
-条件  排除符合条件的行
同类条件满足其一即可，不同类条件须都满足</source>
        <translation>text: anywhere in the line (case ignored)
tag:text  the tag holds the text
pid:number  that process&apos;s lines
level:W  that level and above (D, I, W, E, F)
/regex/  a regular expression
-term  leave out the lines the term matches
Terms of one kind: any of them; of different kinds: all of them</translation>
    </message>
    <message>
        <source>🧹 已清空此窗口（设备上的日志仍在）</source>
        <translation>🧹 This window was cleared (the device keeps its log)</translation>
    </message>
    <message>
        <source>清空设备上的全部日志（hilog -r）？

日志缓冲区由所有应用共用：其他应用的日志也会被清除，此窗口中的日志一并清空。
只想清空此窗口时，请选“仅清空此窗口”。</source>
        <translation>Clear the device&apos;s whole log (hilog -r)?

Every app shares the log buffer: other apps&apos; lines go too, and this window is cleared with it.
To clear only this window, choose “Clear this window only”.</translation>
    </message>
    <message>
        <source>最早的 %1 行已丢弃（最多保留 %2 MB 文本）</source>
        <translation>The oldest %1 lines were dropped (at most %2 MB of text are kept)</translation>
    </message>
    <message>
        <source>⚠️ %1</source>
        <translation>⚠️ %1</translation>
    </message>
    <message>
        <source>📜 %1</source>
        <translation>📜 %1</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::ConnectDialog</name>
    <message>
        <source>连接网络设备</source>
        <translation>Connect network device</translation>
    </message>
    <message>
        <source>🔗 连接网络设备</source>
        <translation>🔗 Connect network device</translation>
    </message>
    <message>
        <source>设备地址（IP:端口）</source>
        <translation>Device address (IP:port)</translation>
    </message>
    <message>
        <source>例如 192.168.1.30:5555</source>
        <translation>e.g. 192.168.1.30:5555</translation>
    </message>
    <message>
        <source>通过 HDC 服务器</source>
        <translation>Through the HDC server</translation>
    </message>
    <message>
        <source>设备需开启网络调试（无线调试），并与%1在同一网络。</source>
        <translation>Turn on wireless debugging; same network as %1.</translation>
    </message>
    <message>
        <source>本机</source>
        <translation>this computer</translation>
    </message>
    <message>
        <source>HDC 服务器</source>
        <translation>the HDC server</translation>
    </message>
    <message>
        <source>已记住的网络设备（断开后会自动重新连接）</source>
        <translation>Remembered devices (reconnected when they drop)</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::ConsoleView</name>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>🔍 筛选控制台</source>
        <translation>🔍 Filter the console</translation>
    </message>
    <message>
        <source>只显示含有此文字的行（不分大小写）；所有行仍被保留和保存</source>
        <translation>Show only the lines holding this text (case ignored); every line is still kept and saved</translation>
    </message>
    <message>
        <source>隐藏 𝓋 详情</source>
        <translation>Hide 𝓋 details</translation>
    </message>
    <message>
        <source>隐藏以 𝓋 开头的详细信息行（它们仍被保留、保存和写入问题报告）</source>
        <translation>Hide the detail lines that begin with 𝓋 (they are still kept, saved and put in bug reports)</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::DeviceSelector</name>
    <message>
        <source>📱 目标设备</source>
        <translation>📱 Target device</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::DropHint</name>
    <message>
        <source>📦 松开鼠标，安装这些 HAP/HSP 文件</source>
        <translation>📦 Release to install these HAP/HSP files</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::FaultListWindow</name>
    <message>
        <source>🧯 故障日志</source>
        <translation>🧯 Fault logs</translation>
    </message>
    <message>
        <source>🔄 刷新</source>
        <translation>🔄 Refresh</translation>
    </message>
    <message>
        <source>重新读取设备上的故障日志 (F5)</source>
        <translation>Read the fault logs on the device again (F5)</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>打开所选的故障日志（双击或 Enter）</source>
        <translation>Open the selected fault log (double-click or Enter)</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>进程存活</source>
        <translation>Process life</translation>
    </message>
    <message>
        <source>🧯 %1 · %2</source>
        <translation>🧯 %1 · %2</translation>
    </message>
    <message>
        <source>🧯 故障日志 - %1 - %2</source>
        <translation>🧯 Fault logs - %1 - %2</translation>
    </message>
    <message>
        <source>⏳ 正在读取设备 %1 上的故障日志…</source>
        <translation>⏳ Reading the fault logs on device %1…</translation>
    </message>
    <message>
        <source>🆕 设备在最后一次安装之后写下</source>
        <translation>🆕 written by the device after the last install</translation>
    </message>
    <message>
        <source>%1；之后的故障日志标为 %2</source>
        <translation>%1; the fault logs after it are marked %2</translation>
    </message>
    <message>
        <source>⚠️ 设备的故障日志目录无法读取（Permission denied），这里可能缺少故障日志。</source>
        <translation>⚠️ The device&apos;s fault-log folder cannot be read (Permission denied): fault logs may be missing here.</translation>
    </message>
    <message>
        <source>没有故障日志</source>
        <translation>No fault logs</translation>
    </message>
    <message>
        <source>共 %1 个故障日志，其中 %2 个在最后一次安装之后</source>
        <translation>Fault logs: %1, of which %2 after the last install</translation>
    </message>
    <message>
        <source>；另有 %1 个更早的未列出</source>
        <translation>; %1 older ones not listed</translation>
    </message>
    <message>
        <source>%1 · 读取于 %2</source>
        <translation>%1 · read at %2</translation>
    </message>
    <message>
        <source>设备 %1 上没有 %2 的故障日志</source>
        <translation>Device %1 holds no fault logs of %2</translation>
    </message>
    <message>
        <source>⏳ 正在读取 %1…</source>
        <translation>⏳ Reading %1…</translation>
    </message>
    <message>
        <source>已打开 %1</source>
        <translation>Opened %1</translation>
    </message>
    <message>
        <source>❌ %1 无法读取: %2</source>
        <translation>❌ %1 cannot be read: %2</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::FaultLogViewer</name>
    <message>
        <source>🧯 故障日志 - %1</source>
        <translation>🧯 Fault log - %1</translation>
    </message>
    <message>
        <source>🧯 故障日志 - %1 - %2</source>
        <translation>🧯 Fault log - %1 - %2</translation>
    </message>
    <message>
        <source>💥 %1 · %2 · %3</source>
        <translation>💥 %1 · %2 · %3</translation>
    </message>
    <message>
        <source>原因：%1</source>
        <translation>Reason: %1</translation>
    </message>
    <message>
        <source>（未写明）</source>
        <translation>(not given)</translation>
    </message>
    <message>
        <source>错误：%1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>进程存活：%1</source>
        <translation>Process life time: %1</translation>
    </message>
    <message>
        <source>搜索日志…（Enter 下一个，Shift+Enter 上一个）</source>
        <translation>Search the log… (Enter: next, Shift+Enter: previous)</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>%1（只取了开头的 %2 MB）</source>
        <translation>%1 (only its first %2 MB)</translation>
    </message>
    <message>
        <source>保存…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>无匹配</source>
        <translation>No match</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>故障日志保存失败: %1
%2</source>
        <translation>Could not save the fault log: %1
%2</translation>
    </message>
    <message>
        <source>✅ 已另存为 %1</source>
        <translation>✅ Saved as %1</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::InstallSpinner</name>
    <message>
        <source>正在安装...</source>
        <translation>Installing...</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::JobProgress</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在取消...</source>
        <translation>Cancelling...</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::LocalInstallDialog</name>
    <message>
        <source>安装本地包</source>
        <translation>Install local packages</translation>
    </message>
    <message>
        <source>📦 安装本地包</source>
        <translation>📦 Install local packages</translation>
    </message>
    <message>
        <source>应用包名</source>
        <translation>Bundle name</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>全部设备</source>
        <translation>All devices</translation>
    </message>
    <message>
        <source>目标设备</source>
        <translation>Target device</translation>
    </message>
    <message>
        <source>未检测到已连接设备</source>
        <translation>No connected device found</translation>
    </message>
    <message>
        <source>安装</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::LogView</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::ReportDialog</name>
    <message>
        <source>🧾 问题报告</source>
        <translation>🧾 Report</translation>
    </message>
    <message>
        <source>🧾 问题报告: %1</source>
        <translation>🧾 Bug report: %1</translation>
    </message>
    <message>
        <source>API Key 不会写入报告。</source>
        <translation>The API key never goes into the report.</translation>
    </message>
    <message>
        <source>包含设备 UDID</source>
        <translation>Include the device&apos;s UDID</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>生成报告</source>
        <translation>Write report</translation>
    </message>
    <message>
        <source>报告是一个 zip 文件，包含应用和所选版本、最近一次任务的结果和控制台日志。
没有已连接的设备：设备信息、应用日志、故障日志和截图会在报告中注明缺失。</source>
        <translation>The report is one zip file with the app and the chosen version, the last job&apos;s outcome and the console&apos;s log.
No device is connected: the report names the device&apos;s facts, the app&apos;s log, the fault logs and the screenshot as missing.</translation>
    </message>
    <message>
        <source>报告是一个 zip 文件，包含应用和所选版本、设备 %1 上安装的版本、设备型号和系统版本、最近一次任务的结果、控制台日志、应用本次启动以来的日志、最后一次安装以来的故障日志（最新的 5 个）和一张截图。</source>
        <translation>The report is one zip file with the app and the chosen version, the version on device %1, the device&apos;s model and system version, the last job&apos;s outcome, the console&apos;s log, the app&apos;s log since it last started, its fault logs since the last install (the newest 5) and a screenshot.</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::ScreenshotViewer</name>
    <message>
        <source>📸 截屏 - %1</source>
        <translation>📸 Screenshot - %1</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>保存…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法复制截图：系统剪贴板不可用</source>
        <translation>Cannot copy the screenshot: the system clipboard is unavailable</translation>
    </message>
    <message>
        <source>✅ 已复制到剪贴板  ·  %1</source>
        <translation>✅ Copied to the clipboard  ·  %1</translation>
    </message>
    <message>
        <source>无法写入 %1</source>
        <translation>Cannot write %1</translation>
    </message>
    <message>
        <source>截图保存失败: %1</source>
        <translation>Could not save the screenshot: %1</translation>
    </message>
    <message>
        <source>✅ 已另存为 %1</source>
        <translation>✅ Saved as %1</translation>
    </message>
    <message>
        <source>无法显示截图：%1</source>
        <translation>Cannot show the screenshot: %1</translation>
    </message>
    <message>
        <source>图片无法解码（%1）</source>
        <translation>the picture cannot be decoded (%1)</translation>
    </message>
    <message>
        <source>⚠️ 无法显示截图：%1  ·  %2</source>
        <translation>⚠️ Cannot show the screenshot: %1  ·  %2</translation>
    </message>
    <message>
        <source>无法复制截图：%1</source>
        <translation>Cannot copy the screenshot: %1</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::SettingsDialog</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>⚙️ 设置</source>
        <translation>⚙️ Settings</translation>
    </message>
    <message>
        <source>留空使用本机的 HDC，例如 192.168.1.20:8710, 192.168.1.21:8710</source>
        <translation>Leave empty for the local HDC, e.g. 192.168.1.20:8710, 192.168.1.21:8710</translation>
    </message>
    <message>
        <source>🌐 服务器地址:</source>
        <translation>🌐 Server address:</translation>
    </message>
    <message>
        <source>📁 下载目录:</source>
        <translation>📁 Download folder:</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>🔌 HDC 服务器:</source>
        <translation>🔌 HDC server:</translation>
    </message>
    <message>
        <source>配置说明：
• 服务器地址：提供应用和版本信息的API端点
• API Key：SaaS系统认证密钥，由管理员分配
• 下载目录：存储下载的HAP/HSP文件
• 配置会自动保存，下次启动时加载
• 必须确保服务器地址正确且可访问
• 未设置API Key将无法访问受保护的API端点
• HDC 服务器：设备连在另一台电脑上时填写 主机:端口（那台电脑运行 hdc -s 0.0.0.0:8710 -m），多台用逗号分隔</source>
        <translation>About these settings:
• Server address: the API endpoint that serves the apps and versions
• API key: the SaaS authentication key your administrator gives you
• Download folder: where the HAP/HSP files are stored
• Settings are saved automatically and loaded at the next start
• The server address must be correct and reachable
• Without an API key, protected API endpoints cannot be used
• HDC server: another computer&apos;s host:port (it runs hdc -s 0.0.0.0:8710 -m); commas between several</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>请输入有效的服务器地址</source>
        <translation>Please enter a valid server address</translation>
    </message>
    <message>
        <source>请输入有效的下载目录</source>
        <translation>Please enter a valid download folder</translation>
    </message>
    <message>
        <source>HDC 服务器地址无效：%1

请填写 主机:端口（例如 192.168.1.20:8710），多台机器用逗号分隔，或留空使用本机的 HDC。</source>
        <translation>Invalid HDC server address: %1

Please enter host:port (for example 192.168.1.20:8710), separate several machines with commas, or leave it empty to use the local HDC.</translation>
    </message>
    <message>
        <source>更改界面语言后，重新启动 Quillfern 才会生效。</source>
        <translation>A new language takes effect when Quillfern starts again.</translation>
    </message>
    <message>
        <source>🆕 新版本检查:</source>
        <translation>🆕 Check for new builds:</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>每分钟</source>
        <translation>Every minute</translation>
    </message>
    <message>
        <source>每 %1 分钟</source>
        <translation>Every %1 minutes</translation>
    </message>
    <message>
        <source>有新版本发布时提示，不会自动安装。</source>
        <translation>Announces new builds; installs nothing by itself.</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::StatusBar</name>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::UdidDialog</name>
    <message>
        <source>设备 UDID</source>
        <translation>Device UDID</translation>
    </message>
    <message>
        <source>设备UDID:</source>
        <translation>Device UDID:</translation>
    </message>
    <message>
        <source>复制 UDID</source>
        <translation>Copy UDID</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quillfern::ui::VersionTableView</name>
    <message>
        <source>编号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>发布日期</source>
        <translation>Released</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
</context>
</TS>
