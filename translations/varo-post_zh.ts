<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>app::PageMenu</name>
    <message>
        <source>&amp;Open post…</source>
        <translation>打开帖子(&amp;O)…</translation>
    </message>
    <message>
        <source>&amp;Save post…</source>
        <translation>保存帖子(&amp;S)…</translation>
    </message>
    <message>
        <source>&amp;Recent posts</source>
        <translation>最近的帖子(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;New sample post</source>
        <translation>示例帖子(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Copy screenshot to clipboard</source>
        <translation>复制截图到剪贴板(&amp;C)</translation>
    </message>
    <message>
        <source>Copy &amp;high-resolution picture</source>
        <translation>复制高清图片(&amp;H)</translation>
    </message>
    <message>
        <source>Save high-resolution &amp;picture…</source>
        <translation>保存高清图片(&amp;P)…</translation>
    </message>
    <message>
        <source>Clos&amp;e</source>
        <translation>关闭(&amp;E)</translation>
    </message>
</context>
<context>
    <name>app::PostActions</name>
    <message>
        <source>Post file</source>
        <translation>帖子文件</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>所有文件</translation>
    </message>
    <message>
        <source>The file does not exist.</source>
        <translation>文件不存在。</translation>
    </message>
    <message>
        <source>It is not a file.</source>
        <translation>这不是一个文件。</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>文件是空的。</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>无法读取文件。</translation>
    </message>
    <message>
        <source>Post not opened</source>
        <translation>帖子未打开</translation>
    </message>
    <message>
        <source>The post could not be opened from %1.

%2</source>
        <translation>无法打开帖子 %1。

%2</translation>
    </message>
    <message>
        <source>Open a post</source>
        <translation>打开帖子</translation>
    </message>
    <message>
        <source>Save the post</source>
        <translation>保存帖子</translation>
    </message>
    <message>
        <source>Post not saved</source>
        <translation>帖子未保存</translation>
    </message>
    <message>
        <source>The post could not be saved as %1.

%2</source>
        <translation>无法将帖子保存为 %1。

%2</translation>
    </message>
    <message>
        <source>%1 no longer exists; it is taken off the recent posts.</source>
        <translation>%1 已不存在，已从最近的帖子中移除。</translation>
    </message>
</context>
<context>
    <name>app::PostPicture</name>
    <message>
        <source>Save the post as a picture</source>
        <translation>保存朋友圈图片</translation>
    </message>
    <message>
        <source>PNG picture</source>
        <translation>PNG 图片</translation>
    </message>
    <message>
        <source>Picture not saved</source>
        <translation>图片未保存</translation>
    </message>
    <message>
        <source>The picture could not be saved as %1.

%2</source>
        <translation>无法将图片保存为 %1。

%2</translation>
    </message>
</context>
<context>
    <name>app::RuntimeHandlers</name>
    <message>
        <source>Double-click: copy the post at window size (392 × 708)
Ctrl+S: save the post at phone size (1176 × 2124) as a PNG file
Ctrl+Shift+C: copy the post at phone size (1176 × 2124)</source>
        <translation>双击：复制窗口大小的朋友圈图片（392 × 708）
Ctrl+S：把手机尺寸的图片（1176 × 2124）保存为 PNG 文件
Ctrl+Shift+C：复制手机尺寸的图片（1176 × 2124）</translation>
    </message>
</context>
<context>
    <name>post::OpenDialog</name>
    <message>
        <source>All pictures</source>
        <translation>所有图片</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>所有文件</translation>
    </message>
</context>
<context>
    <name>post::PictureMenu</name>
    <message>
        <source>R&amp;eplace…</source>
        <translation>替换(&amp;E)…</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>粘贴(&amp;P)</translation>
    </message>
    <message>
        <source>The clipboard has not answered yet</source>
        <translation>剪贴板尚未响应</translation>
    </message>
    <message>
        <source>The clipboard did not answer</source>
        <translation>剪贴板没有响应</translation>
    </message>
    <message>
        <source>The clipboard holds no picture</source>
        <translation>剪贴板里没有图片</translation>
    </message>
    <message>
        <source>The clipboard&apos;s picture cannot be read</source>
        <translation>剪贴板里的图片无法读取</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>撤销(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>重做(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Stretch</source>
        <translation>拉伸(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Crop to fill</source>
        <translation>裁剪填满(&amp;C)</translation>
    </message>
    <message>
        <source>Ctrl+drag the picture to choose the part that shows</source>
        <translation>按住 Ctrl 拖动图片，选择显示的部分</translation>
    </message>
    <message>
        <source>&amp;Whole picture</source>
        <translation>完整显示(&amp;W)</translation>
    </message>
</context>
<context>
    <name>post::PostDocument</name>
    <message>
        <source>the cover picture</source>
        <translation>封面图片</translation>
    </message>
    <message>
        <source>the avatar</source>
        <translation>头像</translation>
    </message>
    <message>
        <source>the main picture</source>
        <translation>主图</translation>
    </message>
    <message>
        <source>The picture for %1 cannot be shown: %2</source>
        <translation>%1的图片无法显示：%2</translation>
    </message>
</context>
</TS>
