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
        <source>&amp;Add pictures…</source>
        <translation>添加图片(&amp;A)…</translation>
    </message>
    <message>
        <source>Paste as &amp;new picture</source>
        <translation>粘贴为新图(&amp;N)</translation>
    </message>
    <message>
        <source>Re&amp;move picture</source>
        <translation>删除此图(&amp;D)</translation>
    </message>
    <message>
        <source>M&amp;ove earlier</source>
        <translation>前移(&amp;F)</translation>
    </message>
    <message>
        <source>Move &amp;later</source>
        <translation>后移(&amp;B)</translation>
    </message>
    <message>
        <source>The post holds nine pictures, as many as it can</source>
        <translation>这条动态已有九张图片，不能再添加</translation>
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
        <source>picture %1 of the %2 main pictures</source>
        <translation>%2张主图中的第%1张</translation>
    </message>
    <message>
        <source>The picture for %1 cannot be shown: %2</source>
        <translation>%1的图片无法显示：%2</translation>
    </message>
</context>
<context>
    <name>post::PostFile</name>
    <message>
        <source>This ZIP archive is not a post file: it holds no post.json.</source>
        <translation>这个 ZIP 压缩包不是帖子文件：其中没有 post.json。</translation>
    </message>
    <message>
        <source>This is not a post file: it is not a ZIP archive.</source>
        <translation>这不是帖子文件：它不是 ZIP 压缩包。</translation>
    </message>
    <message>
        <source>The post file could not be read.</source>
        <translation>无法读取帖子文件。</translation>
    </message>
    <message>
        <source>The post file is damaged: it holds two entries of the same name.</source>
        <translation>帖子文件已损坏：其中有两个同名的条目。</translation>
    </message>
    <message>
        <source>The post file is damaged or cut short.</source>
        <translation>帖子文件已损坏或不完整。</translation>
    </message>
    <message>
        <source>The post file holds more than %1 entries.</source>
        <translation>帖子文件中的条目超过 %1 个。</translation>
    </message>
    <message>
        <source>%1 in the post file is larger than %2 MiB.</source>
        <translation>帖子文件中的 %1 大于 %2 MiB。</translation>
    </message>
    <message>
        <source>The post file&apos;s contents are larger than %1 MiB.</source>
        <translation>帖子文件的内容大于 %1 MiB。</translation>
    </message>
    <message>
        <source>%1 in the post file is encrypted.</source>
        <translation>帖子文件中的 %1 已加密。</translation>
    </message>
    <message>
        <source>%1 in the post file is compressed in a way this tool does not read.</source>
        <translation>帖子文件中的 %1 使用了本工具无法读取的压缩方式。</translation>
    </message>
    <message>
        <source>%1 in the post file is larger than it says.</source>
        <translation>帖子文件中的 %1 比其声明的更大。</translation>
    </message>
    <message>
        <source>The post file&apos;s post.json cannot be read: %1</source>
        <translation>无法读取帖子文件中的 post.json：%1</translation>
    </message>
    <message>
        <source>The post file&apos;s post.json is nested too deeply.</source>
        <translation>帖子文件中的 post.json 嵌套层级过深。</translation>
    </message>
    <message>
        <source>it is not an object.</source>
        <translation>它不是一个对象。</translation>
    </message>
    <message>
        <source>it has no format version.</source>
        <translation>其中没有格式版本。</translation>
    </message>
    <message>
        <source>This post file was saved by a newer version of the tool (format %1); this version reads format %2 and older.</source>
        <translation>这个帖子文件由更新版本的工具保存（格式 %1）；本版本只能读取格式 %2 及更早的格式。</translation>
    </message>
    <message>
        <source>its texts are not an object.</source>
        <translation>其中的文字不是一个对象。</translation>
    </message>
    <message>
        <source>the text of %1 is not a string.</source>
        <translation>%1 的文字不是字符串。</translation>
    </message>
    <message>
        <source>The text of %1 in the post file is longer than %2 characters.</source>
        <translation>帖子文件中 %1 的文字超过 %2 个字符。</translation>
    </message>
    <message>
        <source>its pictures are not an object.</source>
        <translation>其中的图片不是一个对象。</translation>
    </message>
    <message>
        <source>its main pictures are not a list.</source>
        <translation>其中的主图不是一个列表。</translation>
    </message>
    <message>
        <source>it has more than %1 main pictures.</source>
        <translation>其中的主图超过 %1 张。</translation>
    </message>
    <message>
        <source>a picture is not an object.</source>
        <translation>有一张图片不是对象。</translation>
    </message>
    <message>
        <source>it names an unknown picture, %1.</source>
        <translation>其中指定了未知的图片 %1。</translation>
    </message>
    <message>
        <source>a picture&apos;s file name is not a string.</source>
        <translation>有一张图片的文件名不是字符串。</translation>
    </message>
    <message>
        <source>it names an unknown fit, %1.</source>
        <translation>其中指定了未知的显示方式 %1。</translation>
    </message>
    <message>
        <source>a picture&apos;s crop is not two numbers.</source>
        <translation>有一张图片的裁剪位置不是两个数字。</translation>
    </message>
    <message>
        <source>The picture file %1 named in the post file is missing from it.</source>
        <translation>帖子文件中指定的图片文件 %1 不在文件里。</translation>
    </message>
    <message>
        <source>The text of %1 is longer than %2 characters.</source>
        <translation>%1 的文字超过 %2 个字符。</translation>
    </message>
    <message>
        <source>A post holds at most %1 main pictures.</source>
        <translation>一条帖子最多有 %1 张主图。</translation>
    </message>
    <message>
        <source>A picture is larger than %1 MiB.</source>
        <translation>有一张图片大于 %1 MiB。</translation>
    </message>
    <message>
        <source>The pictures together are larger than %1 MiB.</source>
        <translation>所有图片加起来大于 %1 MiB。</translation>
    </message>
</context>
</TS>
